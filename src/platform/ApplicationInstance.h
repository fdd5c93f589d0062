#pragma once
// One running Emblora per user (the Dock's reopen and the "open file" events): a second launch hands its
// request to the running instance over a local socket and exits.
//
// Socket: $XDG_RUNTIME_DIR/emblora-<uid>-<8 hex of a hash of the settings file path> (else the temporary
// folder), so test runs with private settings never meet a real instance. The server accepts only the
// same user (UserAccessOption, and the peer's credentials are checked).
//
// Message: one line of JSON, at most 64 KiB:
//   {"v":1,"cmd":"open"|"activate","files":[absolute paths],"startupId":…,"activationToken":…}
// answered by "ok". Malformed or oversized messages are ignored.

#include <QByteArray>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLocalSocket;

class ApplicationInstance : public QObject {
  Q_OBJECT
 public:
  struct Message {
    QString cmd;  // "open" or "activate"
    QStringList files;
    QString startupId;
    QString activationToken;
  };
  enum class Start { Primary, Forwarded, Failed };
  static constexpr int maximumMessageSize = 64 * 1024;

  explicit ApplicationInstance(const QString& socketName = defaultSocketName(), QObject* parent = nullptr);
  ~ApplicationInstance() override;

  static QString defaultSocketName();
  QString socketName() const { return m_socketName; }

  /// Hands request to a running instance (Forwarded: this process should exit 0), or becomes the instance
  /// that receives later requests (Primary). Failed: neither worked; run without the mechanism.
  Start start(const Message& request);
  bool isPrimary() const { return m_server && m_server->isListening(); }

  /// The request of a launch: "open" with the files (relative paths resolved against workingDirectory,
  /// file: URIs accepted, other URLs dropped) or "activate" without files; the desktop's startup id and
  /// activation token from the environment.
  static Message messageForArguments(const QStringList& arguments, const QString& workingDirectory);
  static QByteArray encode(const Message& message);
  /// nullopt for anything but a well-formed message within the size limit.
  static std::optional<Message> decode(const QByteArray& bytes);

 signals:
  void messageReceived(const ApplicationInstance::Message& message);

 private:
  void acceptConnections();
  void readFrom(QLocalSocket* socket);
  bool send(const Message& request);

  QString m_socketName;
  std::unique_ptr<QLocalServer> m_server;
};
