/*
 * Builds the services' requests and turns each reply into one Result. serviceURL derives an
 * address from a setting, or an empty URL when the setting is unusable, and request() puts the
 * shared rules on it. The caller sends that request and hands the reply to a Transfer, which
 * gathers the body as it arrives and reports once through its callback. The network manager, the
 * timeout and the language override are globals without locking.
 */
#include "MakerServices.h"

#include "AppSettings.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QVersionNumber>

Q_LOGGING_CATEGORY(lcEmbloraServices, "emblora.services")

namespace MakerServices {
namespace {
int g_transferTimeoutMs = DefaultTransferTimeoutMs;
std::optional<QStringList> g_languages;

// An HTTP error status (404, 500, …) is an answer, not a failure of the connection.
bool isErrorStatus(QNetworkReply::NetworkError error) {
  // Relies on Qt numbering its content errors and its server errors as two unbroken ranges: 404
  // falls in the first, 503 in the second.
  return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
         (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}
}  // namespace

std::optional<QUrl> acceptableBaseURL(const QString& value) {
  if (value.isEmpty() || value != value.trimmed()) return std::nullopt;
  for (const QChar c : value) {
    // Checked on the raw text before QUrl sees it, so a host with non-ASCII letters is refused
    // rather than converted.
    if (c.isSpace() || c.unicode() < 0x21 || c.unicode() > 0x7e) return std::nullopt;
  }
  const QUrl url(value, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
  // serviceURL appends to the path, so a query or fragment has no place here; a port or a path is
  // accepted.
  if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) return std::nullopt;
  return url;
}

std::optional<QUrl> baseURL(const AppSetting& server) { return acceptableBaseURL(server.stringValue()); }

QUrl serviceURL(const AppSetting& server, const QString& path) {
  const std::optional<QUrl> base = baseURL(server);
  if (!base) return {};
  QUrl url = *base;
  // The path argument must bring its own leading slash: base path "/api/" and "/v1" give
  // "/api/v1", but "v1" would give "/apiv1".
  QString prefix = url.path();
  while (prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
  url.setPath(prefix + path);
  return url;
}

bool hasConsent(const AppSetting& consent) { return consent.boolValue(); }

QString encodedQuery(const QList<QPair<QString, QString>>& parameters) {
  QByteArray query;
  for (const auto& [name, value] : parameters) {
    if (!query.isEmpty()) query += '&';
    // Names are encoded as well, so a '&' or '=' inside a value cannot split a pair: "a b&c"
    // becomes "a%20b%26c".
    query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  return QString::fromLatin1(query);
}

QString systemVersion() {
  // Parsing stops at the first part that is no number: "11" yields "11.0.0", and a purely textual
  // version yields "0.0.0".
  const QVersionNumber version = QVersionNumber::fromString(QSysInfo::productVersion());
  return QStringLiteral("%1.%2.%3").arg(qMax(0, version.majorVersion())).arg(qMax(0, version.minorVersion())).arg(qMax(0, version.microVersion()));
}

QStringList preferredLanguages() { return g_languages ? *g_languages : QLocale::system().uiLanguages(); }
void setPreferredLanguagesForTesting(std::optional<QStringList> languages) { g_languages = std::move(languages); }

int transferTimeoutMs() { return g_transferTimeoutMs; }
void setTransferTimeoutForTesting(int ms) { g_transferTimeoutMs = ms > 0 ? ms : DefaultTransferTimeoutMs; }

QNetworkAccessManager* network() {
  static QNetworkAccessManager* manager = [] {
    auto* m = new QNetworkAccessManager();
    m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return m;
  }();
  return manager;
}

QNetworkRequest request(const QUrl& url) {
  QNetworkRequest request(url);
  // Under the manual policy a 302 ends the transfer as an ordinary answer, its target in
  // Result::location.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  return request;
}

QString Result::describe() const {
  switch (failure) {
    case Failure::CouldNotConnect: return QStringLiteral("could not connect (%1)").arg(errorText);
    case Failure::TimedOut: return QStringLiteral("timed out");
    case Failure::TooLarge: return QStringLiteral("the reply was larger than %1 bytes").arg(MaximumReplySize);
    case Failure::Refused: return QStringLiteral("refused (%1)").arg(errorText);
    case Failure::CutOff: return QStringLiteral("the reply was cut off");
    case Failure::Aborted: return QStringLiteral("aborted");
    case Failure::None: break;
  }
  return QStringLiteral("the server answered %1").arg(status);
}

Transfer::Transfer(QNetworkReply* reply, QObject* parent, std::function<void(const Result&)> finished)
    : QObject(parent), m_reply(reply), m_finished(std::move(finished)) {
  // The reply must not be null; from here on it lives and dies with the Transfer.
  reply->setParent(this);
  m_deadline.setSingleShot(true);
  connect(&m_deadline, &QTimer::timeout, this, [this] {
    // Set before the abort, because abort() makes the reply emit finished and finish() reads the
    // reason from m_forced. The timer is not restarted by arriving data, so it limits the whole
    // transfer.
    m_forced = Result::Failure::TimedOut;
    if (m_reply) m_reply->abort();
  });
  m_deadline.start(transferTimeoutMs());
  connect(reply, &QNetworkReply::readyRead, this, &Transfer::readSome);
  connect(reply, &QNetworkReply::finished, this, &Transfer::finish);
}

Transfer::~Transfer() {
  m_done = true;  // no callback from an abort in the destructor
  if (m_reply) {
    m_reply->disconnect(this);
    m_reply->abort();
  }
}

void Transfer::abort() {
  if (m_done) return;
  m_forced = Result::Failure::Aborted;
  if (m_reply) m_reply->abort();
}

void Transfer::readSome() {
  // finish() calls this again after a forced end; the test keeps it from collecting more. A body
  // of 65536 bytes passes, one byte more aborts.
  if (!m_reply || m_forced != Result::Failure::None) return;
  m_body += m_reply->readAll();
  if (m_body.size() > MaximumReplySize) {
    m_forced = Result::Failure::TooLarge;
    m_body.clear();
    m_reply->abort();
  }
}

void Transfer::finish() {
  if (m_done || !m_reply) return;
  // The last bytes can still break the size cap, so they are read before m_forced is examined.
  readSome();
  m_done = true;
  m_deadline.stop();
  Result result;
  result.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  result.errorText = m_reply->errorString();
  const QNetworkReply::NetworkError error = m_reply->error();
  // The order matters: a forced end also shows up as a network error, so it is tested first. A 404
  // keeps its body and counts as an answer, while a status with some other error means the reply
  // broke off midway.
  if (m_forced != Result::Failure::None) {
    result.failure = m_forced;
  } else if (error == QNetworkReply::NoError || (isErrorStatus(error) && result.status > 0)) {
    result.body = m_body;
  } else if (error == QNetworkReply::SslHandshakeFailedError) {
    result.failure = Result::Failure::Refused;
  } else if (result.status > 0) {
    result.failure = Result::Failure::CutOff;
  } else {
    result.failure = Result::Failure::CouldNotConnect;
  }
  if (result.failure != Result::Failure::None) result.status = 0;
  const QByteArray location = m_reply->rawHeader("Location");
  if (!location.isEmpty()) result.location = m_reply->url().resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
  m_reply->deleteLater();
  m_reply = nullptr;
  // Called last, with m_done set and m_reply cleared, so a callback that calls abort() finds a
  // finished transfer.
  auto finished = std::move(m_finished);
  if (finished) finished(result);
}
}  // namespace MakerServices
