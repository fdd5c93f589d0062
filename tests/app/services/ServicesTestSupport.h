#pragma once
// Set-up shared by the maker-services tests: the servers' settings and waiting for a request to end.

#include "MakerServices.h"
#include "TestHttpsServer.h"
#include "UserDefaults.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QtTest>

namespace ServicesTest {
inline UserDefaults* defaults() { return UserDefaults::standardUserDefaults(); }

inline void setServer(const QString& key, const QUrl& url) { defaults()->setObject(url.toString(), key); }

/// An https address on 127.0.0.1 where nothing listens.
inline QUrl refusingURL() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port));
}

/// Processes events for ms milliseconds.
inline void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

inline EmbloraTest::ScriptedResponse answer(int status, const QByteArray& body = {}, EmbloraTest::HeaderList headers = {}) {
  EmbloraTest::ScriptedResponse r;
  r.status = status;
  r.body = body;
  r.headers = std::move(headers);
  return r;
}

inline EmbloraTest::ScriptedResponse ending(EmbloraTest::ScriptedResponse::Ending end, int delayMs = 0) {
  EmbloraTest::ScriptedResponse r;
  r.ending = end;
  r.delayMs = delayMs;
  r.body = "partial";
  return r;
}
}  // namespace ServicesTest
