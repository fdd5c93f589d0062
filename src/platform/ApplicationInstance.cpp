/*
 * Settles which process serves a socket name: start() first offers the request to whoever listens
 * there and turns this process into the server only when no "ok" comes back. On the serving side,
 * acceptConnections() takes each peer and readFrom() collects its bytes until a newline, then
 * decodes, answers and emits messageReceived. Unfinished input lives in a dynamic property of its
 * socket, so connections do not share a buffer. encode() and decode() define the one format both
 * sides use, and messageForArguments() builds what a launch sends.
 */
#include "ApplicationInstance.h"

#include "ECUserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcEmbloraInstance, "emblora.instance")

namespace {
const char* const kBufferProperty = "emblora_instanceBuffer";

// Asks the kernel for the uid at the other end, which the peer cannot choose itself. A closed
// descriptor or a failed query counts as a different user.
bool peerIsSameUser(QLocalSocket* socket) {
#ifdef SO_PEERCRED
  struct ucred credentials {};
  socklen_t length = sizeof(credentials);
  const int fd = int(socket->socketDescriptor());
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == getuid();
#else
  Q_UNUSED(socket);
  return true;
#endif
}
}  // namespace

ApplicationInstance::ApplicationInstance(const QString& socketName, QObject* parent) : QObject(parent), m_socketName(socketName) {}

ApplicationInstance::~ApplicationInstance() {
  if (m_server) m_server->close();
}

// Both sides must arrive at the same string independently, so it is built only from the
// environment, the uid and the settings path. With uid 1000 and /run/user/1000, the result is
// /run/user/1000/emblora-1000- plus eight hex digits, the first four bytes of the SHA-1.
QString ApplicationInstance::defaultSocketName() {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::tempPath();
  const QByteArray settings = ECUserDefaults::standardUserDefaultsPath().toUtf8();
  const QString hash = QString::fromLatin1(QCryptographicHash::hash(settings, QCryptographicHash::Sha1).toHex().left(8));
  return QStringLiteral("%1/emblora-%2-%3").arg(folder).arg(getuid()).arg(hash);
}

ApplicationInstance::Start ApplicationInstance::start(const Message& request) {
  // The lock keeps two simultaneous launches from both becoming the server.
  QLockFile lock(m_socketName + QStringLiteral(".lock"));
  // Zero turns off expiry by age, so a slow start keeps its lock; a lock whose owning process has
  // gone can still be taken over.
  lock.setStaleLockTime(0);
  // Taken before send() and held until start() returns. A second launch waits here while the first
  // sets up its server, and its own send() then finds that server instead of deleting its socket
  // below.
  const bool locked = lock.tryLock(2000);
  if (send(request)) return Start::Forwarded;
  if (!locked) qCWarning(lcEmbloraInstance) << "no lock on" << lock.fileName() << "; starting anyway";
  // Must stay after the failed send(): deleting the socket file of a live instance would leave it
  // unreachable.
  QLocalServer::removeServer(m_socketName);  // a socket left by a crashed instance
  m_server = std::make_unique<QLocalServer>();
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(m_socketName)) {
    qCWarning(lcEmbloraInstance) << "cannot listen on" << m_socketName << m_server->errorString();
    m_server.reset();
    return Start::Failed;
  }
  connect(m_server.get(), &QLocalServer::newConnection, this, &ApplicationInstance::acceptConnections);
  return Start::Primary;
}

// Blocks with bounded waits instead of using signals, so it works before an event loop runs. No
// listener, a timeout or any answer other than "ok" gives false.
bool ApplicationInstance::send(const Message& request) {
  QLocalSocket socket;
  socket.connectToServer(m_socketName);
  if (!socket.waitForConnected(500)) return false;
  socket.write(encode(request));
  if (!socket.waitForBytesWritten(2000)) return false;
  // The reply may come in pieces, so reading goes on until a newline arrives or a wait fails. A
  // partial "o" then compares unequal and counts as no answer.
  QByteArray reply;
  while (!reply.contains('\n') && socket.waitForReadyRead(2000)) reply += socket.readAll();
  return reply.trimmed() == "ok";
}

void ApplicationInstance::acceptConnections() {
  // One newConnection signal may stand for several waiting peers, so the queue is drained until it
  // returns null.
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    if (!peerIsSameUser(socket)) {
      qCWarning(lcEmbloraInstance) << "refused a connection from another user";
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    // The socket is the timer's context object, so the callback is dropped if the socket is
    // deleted earlier.
    QTimer::singleShot(5000, socket, [socket] { socket->abort(); });  // a sender that never finishes
    // Connected before the readFrom() below, which may already end the connection. deleteLater
    // keeps the pointer valid until the running handlers have returned.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes that arrived before readyRead was connected may not be signalled again. With nothing
    // there yet, this only stores an empty buffer.
    readFrom(socket);
  }
}

// Joins the stored bytes with the new ones and acts once a newline is present. If {"v":1, comes
// first and the rest later, the first call stores it and the second decodes the whole line; bytes
// after the newline are dropped.
void ApplicationInstance::readFrom(QLocalSocket* socket) {
  QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
  const int end = int(buffer.indexOf('\n'));
  if (end < 0) {
    // Limits a line that has not ended yet: 65536 bytes still wait for more, 65537 abort. A
    // finished line is measured in decode(), its newline included.
    if (buffer.size() > maximumMessageSize) {
      qCWarning(lcEmbloraInstance) << "ignored an oversized message";
      socket->abort();
      return;
    }
    socket->setProperty(kBufferProperty, buffer);
    return;
  }
  socket->setProperty(kBufferProperty, QByteArray());
  const std::optional<Message> message = decode(buffer.left(end + 1));
  if (!message) {
    qCWarning(lcEmbloraInstance) << "ignored a malformed message";
    socket->abort();
    return;
  }
  // Answers before emitting, because the sender waits only two seconds and the receivers of the
  // signal may take longer. The message is a local copy and does not depend on the socket.
  socket->write("ok\n");
  socket->flush();
  socket->disconnectFromServer();
  emit messageReceived(*message);
}

// Every non-empty argument is taken as a file or URL, so the program's own name must not be in the
// list. An existing file wins over a reading as a URL, and a name that does not exist is still
// passed on.
ApplicationInstance::Message ApplicationInstance::messageForArguments(const QStringList& arguments, const QString& workingDirectory) {
  Message message;
  const QDir base(workingDirectory);
  for (const QString& argument : arguments) {
    if (argument.isEmpty()) continue;
    const QUrl url(argument, QUrl::StrictMode);
    QString path;
    if (QFileInfo::exists(base.absoluteFilePath(argument))) {
      path = argument;  // a file name that merely looks like a URL ("logo:v2.emblora")
    } else if (url.isValid() && url.scheme() == QLatin1String("file")) {
      if (!url.isLocalFile() || !url.host().isEmpty()) continue;
      path = url.toLocalFile();
    } else if (url.isValid() && url.scheme().size() > 1) {
      // Only schemes longer than one letter are dropped; "a:b" goes to the branch below as a file
      // name.
      continue;  // http:, smb:, … are not opened
    } else {
      path = argument;
    }
    // The receiver may run in another directory and decode() refuses relative paths, so they are
    // resolved here: "docs/../a.emblora" in /home/u becomes /home/u/a.emblora.
    message.files << QDir::cleanPath(base.absoluteFilePath(path));
  }
  // Judged after filtering, so a launch with nothing but an http: URL becomes "activate".
  message.cmd = message.files.isEmpty() ? QStringLiteral("activate") : QStringLiteral("open");
  message.startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
  message.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
  return message;
}

// Compact JSON escapes line breaks inside strings, so the newline added at the end is the only one
// and can mark the end of the message.
QByteArray ApplicationInstance::encode(const Message& message) {
  QJsonObject object{{QStringLiteral("v"), 1}, {QStringLiteral("cmd"), message.cmd}, {QStringLiteral("files"), QJsonArray::fromStringList(message.files)}};
  if (!message.startupId.isEmpty()) object.insert(QStringLiteral("startupId"), message.startupId);
  if (!message.activationToken.isEmpty()) object.insert(QStringLiteral("activationToken"), message.activationToken);
  return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// All or nothing: one bad entry rejects the whole message, so a caller never gets a partial file
// list.
std::optional<ApplicationInstance::Message> ApplicationInstance::decode(const QByteArray& bytes) {
  if (bytes.size() > maximumMessageSize) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes.trimmed(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject object = doc.object();
  // A missing or non-numeric version reads as -1 and is refused like any other number than 1.
  if (object.value(QStringLiteral("v")).toInt(-1) != 1) return std::nullopt;
  Message message;
  message.cmd = object.value(QStringLiteral("cmd")).toString();
  if (message.cmd != QLatin1String("open") && message.cmd != QLatin1String("activate")) return std::nullopt;
  const QJsonValue files = object.value(QStringLiteral("files"));
  if (!files.isUndefined() && !files.isArray()) return std::nullopt;
  for (const QJsonValue& file : files.toArray()) {
    if (!file.isString()) return std::nullopt;
    const QString path = file.toString();
    // A NUL character would end the path early in a system call, naming a different file than the
    // one checked here.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(0))) return std::nullopt;
    message.files << QDir::cleanPath(path);
  }
  const QJsonValue startupId = object.value(QStringLiteral("startupId"));
  const QJsonValue token = object.value(QStringLiteral("activationToken"));
  // Both fields may be absent, which reads as an empty string; only a value of another type is an
  // error.
  if ((!startupId.isUndefined() && !startupId.isString()) || (!token.isUndefined() && !token.isString())) return std::nullopt;
  message.startupId = startupId.toString();
  message.activationToken = token.toString();
  return message;
}
