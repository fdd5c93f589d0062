/*
 * Turns an EPS file into PDF bytes by running the gs program as a child process. Checks on the
 * file, its leading bytes and the presence of gs come first; gs then writes into a temporary
 * directory, and its output is returned only if ECPDFObject accepts it. Each early way out goes
 * through fail, which records the reason and returns no value.
 */
#include "ECEPSConversion.h"

#include "ECPDFObject.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace ECEPSConversion {
namespace {
QString ghostscript() { return QStandardPaths::findExecutable(QStringLiteral("gs")); }

std::optional<QByteArray> fail(Failure* failure, Failure why) {
  if (failure) *failure = why;
  return std::nullopt;
}
}  // namespace

bool isAvailable() { return !ghostscript().isEmpty(); }

std::optional<QByteArray> pdfFromEPSFile(const QString& path, Failure* failure, int timeoutMs) {
  if (failure) *failure = Failure::None;
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile() || !info.isReadable() || info.size() > maxFileBytes) return fail(failure, Failure::Unreadable);
  // PostScript text, or the binary header of a DOS EPS file; anything else is not handed to Ghostscript.
  {
    QFile probe(info.absoluteFilePath());
    // A file that cannot be opened leaves head empty, which matches neither form and so ends as
    // NotEPS.
    const QByteArray head = probe.open(QIODevice::ReadOnly) ? probe.read(4) : QByteArray();
    if (!head.startsWith("%!") && head != QByteArray("\xC5\xD0\xD3\xC6", 4)) return fail(failure, Failure::NotEPS);
  }
  const QString gs = ghostscript();
  if (gs.isEmpty()) return fail(failure, Failure::NoGhostscript);
  // Deleted with its contents when the function returns, so the PDF is read into memory before
  // that.
  QTemporaryDir work;
  if (!work.isValid()) return fail(failure, Failure::NotEPS);
  const QString output = work.filePath(QStringLiteral("page.pdf"));
  QString outputArgument = output;
  outputArgument.replace(QLatin1Char('%'), QStringLiteral("%%"));  // "%d" in an output name means page numbers
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(gs, {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                     QStringLiteral("-dEPSCrop"), QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + outputArgument,
                     QStringLiteral("-f"), info.absoluteFilePath()});
  // Starting and running have separate limits: with the default timeout the caller may be blocked
  // for about 26 s (5 to start, 20 to run, 1 after the kill).
  const bool finished = process.waitForStarted(5000) && process.waitForFinished(timeoutMs);
  if (!finished) {
    process.kill();
    process.waitForFinished(1000);
  }
  if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return fail(failure, Failure::NotEPS);
  QFile file(output);
  if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes) return fail(failure, Failure::NotEPS);
  const QByteArray pdf = file.readAll();
  if (!ECPDFObject::validatePdfData(pdf).isEmpty()) return fail(failure, Failure::NotEPS);
  return pdf;
}
}  // namespace ECEPSConversion
