#pragma once
// What the engine asks of PDF data: the first page's size, drawing it onto a painter, and turning a PDF
// into EPS. poppler does the work inside the separately loaded module "pdf" (libemblora-pdf.so), so
// processes that never meet a PDF never load poppler and its libraries.
//
// This header is shared by the engine and the module: plain virtual interfaces, nothing else.

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <memory>

class QIODevice;
class QPainter;

/// One loaded PDF; not thread-safe (callers lock).
class ECPDFModuleDocument {
 public:
  virtual ~ECPDFModuleDocument() = default;
  /// The first page's media box in points.
  virtual QSizeF firstPageSize() const = 0;
  /// Draws the first page at 72 dpi (1 unit = 1 pt) onto painter through QPainter calls, so vector
  /// devices record vectors. False when the page cannot be drawn.
  virtual bool drawFirstPage(QPainter& painter) = 0;
};

class ECPDFModule {
 public:
  enum class EPSResult { OK, ConversionFailed, OutputLocked };

  virtual ~ECPDFModule() = default;
  /// data as a PDF with a drawable first page; nullptr for anything else (unreadable, encrypted, page-less).
  virtual std::unique_ptr<ECPDFModuleDocument> loadDocument(const QByteArray& data) = 0;
  /// The single page of pdf as EPS of widthPoints × heightPoints into out.
  virtual EPSResult convertToEPS(const QByteArray& pdf, int widthPoints, int heightPoints, QIODevice& out) = 0;

  /// The module, loaded on first use; nullptr (with the reason in error) when it is missing or unusable.
  static ECPDFModule* shared(QString* error = nullptr);
};

/// The module's entry point: answers its ECPDFModule for interfaceVersion, or nullptr for another version.
#define EC_PDF_MODULE_ENTRY "EmbloraPDFModule"
inline constexpr int ECPDFModuleInterfaceVersion = 1;
