#pragma once
// What the maker's three web services share: their https addresses (settings, defaults from the build),
// the user's consent, and one way of making requests and reading replies. Every request is asynchronous,
// sends and keeps no cookies, follows no redirect, is verified by TLS (errors are never ignored), ends
// after a 20 s deadline, and is aborted when its reply grows past 64 KB.

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcEmbloraServices)

class AppSetting;
class QNetworkAccessManager;
class QNetworkRequest;

namespace MakerServices {
constexpr int DefaultTransferTimeoutMs = 20000;
constexpr qint64 MaximumReplySize = 64 * 1024;

/// The server of one service (the setting, else the build's default), or nothing when it is unusable.
std::optional<QUrl> baseURL(const AppSetting& server);
/// Whether value names a usable server: https, a host, no user info, nothing but the address.
std::optional<QUrl> acceptableBaseURL(const QString& value);
/// The service's address: its server with path appended, or an empty URL when the service is off.
QUrl serviceURL(const AppSetting& server, const QString& path);
/// Whether the user allowed the service whose consent is kept in consent.
bool hasConsent(const AppSetting& consent);

/// "name=value&…" in the given order, every value percent-encoded (only unreserved characters stay).
QString encodedQuery(const QList<QPair<QString, QString>>& parameters);
/// The operating system's version as "major.minor.patch" (0 where a number is missing).
QString systemVersion();
/// The user's preferred languages, most preferred first.
QStringList preferredLanguages();
void setPreferredLanguagesForTesting(std::optional<QStringList> languages);

/// The transfer deadline of every request (tests shorten it; 0 or less restores the default).
int transferTimeoutMs();
void setTransferTimeoutForTesting(int ms);

/// The one network access manager of the services (made on first use, main thread).
QNetworkAccessManager* network();
/// A request for url with the services' rules applied.
QNetworkRequest request(const QUrl& url);

/// How a request ended.
struct Result {
  enum class Failure { None, CouldNotConnect, TimedOut, TooLarge, Refused, CutOff, Aborted };
  Failure failure = Failure::None;
  int status = 0;           // the HTTP status, 0 when there was no answer
  QByteArray body;          // at most MaximumReplySize bytes
  QUrl location;            // the Location header, resolved against the request's address
  QString errorText;        // the network layer's words, for the log

  bool isSuccess() const { return failure == Failure::None && status >= 200 && status < 300; }
  /// One line for the log.
  QString describe() const;
};

/// One running request: collects its reply under the size cap and the deadline, then calls back once.
/// It belongs to its owner (a QObject child); deleting it aborts the request and no callback comes.
class Transfer : public QObject {
  Q_OBJECT
 public:
  /// Starts reply (already sent by the caller) and calls finished when it ends.
  Transfer(QNetworkReply* reply, QObject* parent, std::function<void(const Result&)> finished);
  ~Transfer() override;
  void abort();

 private:
  void readSome();
  void finish();

  QPointer<QNetworkReply> m_reply;
  QTimer m_deadline;
  QByteArray m_body;
  Result::Failure m_forced = Result::Failure::None;
  std::function<void(const Result&)> m_finished;
  bool m_done = false;
};
}  // namespace MakerServices
