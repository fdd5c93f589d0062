#include "TestSupport.h"

#include "ECArchiveCoder.h"
#include "ECBaseObject.h"
#include "ECUserDefaults.h"

#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdlib>

namespace EmbloraTest {
namespace {
QString& root() {
  static QString r;
  return r;
}
}  // namespace

void isolateEnvironment() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/emblora-test-XXXXXX"));
  root() = dir.path();
  const QByteArray base = dir.path().toUtf8();
  qputenv("XDG_CONFIG_HOME", base + "/config");
  qputenv("XDG_DATA_HOME", base + "/data");
  qputenv("XDG_CACHE_HOME", base + "/cache");
  qputenv("XDG_RUNTIME_DIR", base + "/runtime");
  QDir().mkpath(dir.path() + QStringLiteral("/runtime"));
  QFile::setPermissions(dir.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QStandardPaths::setTestModeEnabled(true);
  ECUserDefaults::setStandardUserDefaultsPath(dir.path() + QStringLiteral("/config/Emblora/Emblora.conf"));
}

QString makeTempDir(const QString& name) {
  if (root().isEmpty()) isolateEnvironment();
  const QString path = root() + QStringLiteral("/") + name + QStringLiteral("-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
  QDir().mkpath(path);
  return path;
}

QString dataPath(const QString& relative) { return QStringLiteral(EMBLORA_SOURCE_DIR "/tests/") + relative; }

int maxChannelDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 255;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  int worst = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                        std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
    }
  }
  return worst;
}

double differingPixelShare(const QImage& a, const QImage& b, int tolerance) {
  if (a.size() != b.size() || a.isNull()) return 1.0;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  qint64 bad = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
      if (d > tolerance) ++bad;
    }
  }
  return double(bad) / double(qint64(x.width()) * x.height());
}

ECObjectRef archivedAndRead(const ECObject& object) {
  ECArchiveWriter writer;
  const QByteArray json = QJsonDocument(writer.encodeObject(object)).toJson();
  ECArchiveReader reader(writer.resourceEntries());
  ECObjectRef back = reader.decodeObject(QJsonDocument::fromJson(json).object(), ECBaseObject::staticClassInfo());
  return reader.failed() ? nullptr : back;
}
}  // namespace EmbloraTest

QByteArray EmbloraTest::onePagePdf(const QSizeF& points, const QColor& color, const QRectF& area) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    p.fillRect(area.isEmpty() ? QRectF(QPointF(0, 0), points) : area, color);
  }
  return bytes;
}
