/*
 * Runs local servers inside the test's own thread, so they make progress only while events are
 * processed. The HTTPS server gathers a connection's bytes until one request is complete, records
 * it, then takes the next scripted response from the queue, or the default one when the queue is
 * empty. Each connection serves one request and its progress is kept in properties on the socket.
 * The plain server parses nothing: it counts connections and bytes and refuses whatever it reads.
 */
#include "TestHttpsServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace EmbloraTest {
namespace {
// A missing file ends the process through qFatal, so callers need not handle an empty result for
// it.
QByteArray readSupportFile(const char* name) {
  QFile file(QStringLiteral(EMBLORA_SOURCE_DIR "/tests/support/data/") + QLatin1String(name));
  if (!file.open(QIODevice::ReadOnly)) qFatal("test support file %s is missing", name);
  return file.readAll();
}

// Codes not listed get a filler phrase, which does no harm because clients go by the number.
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}
}  // namespace

// A header sent with an empty value and a missing one both give an empty array; hasHeader() tells
// them apart.
QByteArray RecordedRequest::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
  for (const auto& h : headers) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

TestHttpsServer::TestHttpsServer(QObject* parent) : QObject(parent) {}
TestHttpsServer::~TestHttpsServer() = default;

void TestHttpsServer::trustTestCertificate() {
  static bool done = false;
  if (done) return;
  done = true;
  // The default configuration is copied, extended and put back, so the usual authorities stay in
  // place. Sockets that start from the default configuration after this accept the test
  // certificate.
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.addCaCertificates(QSslCertificate::fromData(readSupportFile("localhost-cert.pem")));
  QSslConfiguration::setDefaultConfiguration(config);
}

bool TestHttpsServer::start(bool trusted) {
  trustTestCertificate();
  m_server = new QSslServer(this);
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  // Certificate and key must come from the same pair, so both choices hang on the same flag.
  config.setLocalCertificate(QSslCertificate(readSupportFile(trusted ? "localhost-cert.pem" : "untrusted-cert.pem")));
  config.setPrivateKey(QSslKey(readSupportFile(trusted ? "localhost-key.pem" : "untrusted-key.pem"), QSsl::Rsa));
  // The server asks clients for no certificate; whether the client checks the server's is up to
  // the client.
  config.setPeerVerifyMode(QSslSocket::VerifyNone);
  m_server->setSslConfiguration(config);
  // Counted when the handshake starts, so a client that then turns the certificate down is counted
  // although no request ever arrives.
  connect(m_server, &QSslServer::startedEncryptionHandshake, this, [this] { ++m_connections; });
  connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TestHttpsServer::accept);
  // Port 0 lets the system pick a free port, which port() reports afterwards.
  return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 TestHttpsServer::port() const { return m_server ? m_server->serverPort() : 0; }

QUrl TestHttpsServer::baseUrl() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port())); }

// The default response stays as set, and so do open connections and delayed answers already
// scheduled.
void TestHttpsServer::clear() {
  m_requests.clear();
  m_queue.clear();
  m_connections = 0;
}

bool TestHttpsServer::waitForRequests(int count, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (m_requests.size() < count && !deadline.hasExpired()) {
    // The server shares this thread, so a plain sleep would keep requests from arriving. A pass is
    // limited to 20 ms so that the deadline is looked at again soon.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return m_requests.size() >= count;
}

void TestHttpsServer::accept() {
  while (QTcpSocket* socket = m_server->nextPendingConnection()) {
    socket->setParent(this);
    socket->setProperty("pending", QByteArray());
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes that arrived before readyRead was connected may not raise the signal again, so they
    // are read here.
    if (socket->bytesAvailable() > 0) readFrom(socket);
  }
}

void TestHttpsServer::readFrom(QTcpSocket* socket) {
  QByteArray data = socket->property("pending").toByteArray() + socket->readAll();
  // Stored before any early return, so that a request arriving in pieces is put together over
  // several calls.
  socket->setProperty("pending", data);
  if (socket->property("answered").toBool()) return;
  const int headerEnd = data.indexOf("\r\n\r\n");
  if (headerEnd < 0) return;
  // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
  // "GET /a?x=1 HTTP/1.1" gives method "GET", target "/a?x=1", path "/a" and query "x=1".
  const QList<QByteArray> lines = data.left(headerEnd).split('\n');
  RecordedRequest request;
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  request.target = first.value(1);
  const int question = request.target.indexOf('?');
  // Kept apart from the query text because "/a?" has a query that is empty, while "/a" has none.
  request.hasQuery = question >= 0;
  request.path = question >= 0 ? request.target.left(question) : request.target;
  request.query = question >= 0 ? request.target.mid(question + 1) : QByteArray();
  qsizetype contentLength = 0;
  for (int i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const int colon = line.indexOf(':');
    // Skips lines without a colon or without a name before it. Only the first colon divides, so a
    // value may hold colons itself.
    if (colon <= 0) continue;
    const QByteArray key = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    request.headers << qMakePair(key, value);
    if (key.compare("Content-Length", Qt::CaseInsensitive) == 0) contentLength = value.toLongLong();
  }
  // Waits for the rest of the body. With headerEnd at 50 and a length of 10, the request is
  // complete at 64 bytes. Without a Content-Length the body counts as empty.
  if (data.size() - (headerEnd + 4) < contentLength) return;
  request.body = data.mid(headerEnd + 4, contentLength);
  // Set before answering, so that further bytes on this connection cannot record or answer a
  // second request.
  socket->setProperty("answered", true);
  m_requests << request;
  // Taken when the request is complete, not when the answer is sent, so delays do not change which
  // request gets which response.
  const ScriptedResponse response = m_queue.isEmpty() ? m_default : m_queue.takeFirst();
  // The client may hang up during the delay and the socket is then deleted; the guard turns null
  // and the answer is dropped.
  QPointer<QTcpSocket> guard(socket);
  if (response.delayMs > 0) {
    QTimer::singleShot(response.delayMs, this, [this, guard, response] {
      if (guard) answer(guard, response);
    });
  } else {
    answer(socket, response);
  }
}

void TestHttpsServer::answer(QTcpSocket* socket, const ScriptedResponse& response) {
  using Ending = ScriptedResponse::Ending;
  if (response.ending == Ending::Never) return;
  if (response.ending == Ending::Drop) {
    socket->abort();
    return;
  }
  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
  for (const auto& [key, value] : response.headers) out += key + ": " + value + "\r\n";
  // For a cut-off answer the header claims 1000 bytes more than follow: a body of 20 bytes is
  // announced as 1020, so the client sees the connection end too early.
  const qsizetype promised = response.ending == Ending::CutOff ? response.body.size() + 1000 : response.body.size();
  out += "Content-Length: " + QByteArray::number(promised) + "\r\nConnection: close\r\n\r\n" + response.body;
  socket->write(out);
  // Closes only after the written bytes have gone out, unlike abort() above, which discards them.
  socket->disconnectFromHost();
}

TestPlainServer::TestPlainServer(QObject* parent) : QObject(parent) {}

bool TestPlainServer::start() {
  m_server = new QTcpServer(this);
  connect(m_server, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
      ++m_connections;
      socket->setParent(this);
      // Answers in plain text, as a server that does not speak TLS would.
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        // Raw bytes are counted whatever they are, so even the opening of a TLS handshake shows up
        // here.
        m_bytes += int(socket->readAll().size());
        socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
      });
    }
  });
  return m_server->listen(QHostAddress::LocalHost, 0);
}

// Needs start() to have been called, since the port is read from the listener it creates.
QUrl TestPlainServer::httpUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort())); }
}  // namespace EmbloraTest
