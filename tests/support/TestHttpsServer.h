#pragma once
// A small HTTPS server on 127.0.0.1 for the tests of the network services: it records every request and
// answers with scripted responses. Its certificate (for 127.0.0.1, kept in the tests' data) is trusted by
// adding it to the process's default TLS configuration; the product itself has no exception for it.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

class QSslServer;
class QTcpServer;
class QTcpSocket;

namespace EmbloraTest {
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct RecordedRequest {
  QByteArray method;
  QByteArray target;  // path and query as sent
  QByteArray path;
  QByteArray query;   // without "?", still encoded; empty when none
  bool hasQuery = false;
  HeaderList headers;
  QByteArray body;
  /// The first header of that name (case-insensitive), empty when missing.
  QByteArray header(const QByteArray& name) const;
  bool hasHeader(const QByteArray& name) const;
};

struct ScriptedResponse {
  enum class Ending {
    Complete,  // the whole response
    Drop,      // the connection closes without an answer
    CutOff,    // the headers promise more body than is sent, then the connection closes
    Never,     // no answer and the connection stays open
  };
  int status = 200;
  HeaderList headers;
  QByteArray body;
  int delayMs = 0;
  Ending ending = Ending::Complete;
};

class TestHttpsServer : public QObject {
  Q_OBJECT
 public:
  explicit TestHttpsServer(QObject* parent = nullptr);
  ~TestHttpsServer() override;

  /// Trusts the test certificate in this process (idempotent).
  static void trustTestCertificate();

  /// Listens on 127.0.0.1 at a free port; trusts the test certificate too. An untrusted server shows a
  /// certificate of its own that nothing trusts.
  bool start(bool trusted = true);
  quint16 port() const;
  /// "https://127.0.0.1:<port>"
  QUrl baseUrl() const;

  /// The response to every request not given one by enqueue().
  void setResponse(const ScriptedResponse& response) { m_default = response; }
  /// The response to the next request (first in, first out).
  void enqueue(const ScriptedResponse& response) { m_queue << response; }

  const QList<RecordedRequest>& requests() const { return m_requests; }
  /// TLS connections accepted so far.
  int connectionCount() const { return m_connections; }
  void clear();
  /// Processes events until count requests arrived or timeoutMs passed.
  bool waitForRequests(int count, int timeoutMs = 5000);

 private:
  void accept();
  void readFrom(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const ScriptedResponse& response);

  QSslServer* m_server = nullptr;
  ScriptedResponse m_default;
  QList<ScriptedResponse> m_queue;
  QList<RecordedRequest> m_requests;
  int m_connections = 0;
};

/// A plain TCP listener that counts the connections made to it and answers every request with a plain 400.
class TestPlainServer : public QObject {
  Q_OBJECT
 public:
  explicit TestPlainServer(QObject* parent = nullptr);
  bool start();
  QUrl httpUrl() const;
  int connectionCount() const { return m_connections; }
  int bytesReceived() const { return m_bytes; }

 private:
  QTcpServer* m_server = nullptr;
  int m_connections = 0;
  int m_bytes = 0;
};
}  // namespace EmbloraTest
