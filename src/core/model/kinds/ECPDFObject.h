#pragma once
// The first page of PDF data, drawn through the PDF module (poppler, loaded on first use) onto the painter
// it is given, so vector devices (PDF export, printing) receive vector output. The data comes from outside:
// unreadable, oversized, encrypted or page-less data draws a placeholder frame and is reported by
// validationErrorAfterReading. Without the module the data is kept as it is and the placeholder drawn.

#include "ECBaseObject.h"

#include <QByteArray>
#include <memory>
#include <mutex>

class ECPDFModuleDocument;

class ECPDFObject : public ECBaseObject {
  EC_CLASS_INFO
 public:
  explicit ECPDFObject(ECObjectsContainer* container = nullptr);
  ~ECPDFObject() override;

  /// Raw PDF bytes (untrusted); undoable. An object without a size takes the page's natural size.
  void setPdfData(const QByteArray& data) { setValueForKey(QStringLiteral("pdfData"), data); }
  QByteArray pdfData() const { return m_data; }
  /// True when the data holds a drawable first page.
  bool hasReadablePage() const;
  /// The first page's media box in points; empty when unreadable.
  QSizeF naturalSize() const;

  /// The natural size fitted into 300 × 300 pt.
  std::optional<QSizeF> standardSize() const override;
  QString displayName() const override;
  void drawContent(QPainter& painter) const override;
  QString validationErrorAfterReading() const override;

  /// Checks data as it would be read; empty answer = usable. Without the PDF module nothing is usable and
  /// the answer says the module is missing.
  static QString validatePdfData(const QByteArray& data);

 private:
  void storeData(const QByteArray& data);
  ECPDFModuleDocument* documentLocked() const;

  QByteArray m_data;
  // Loaded documents are not thread-safe: each object (and each copy) loads its own, used under the lock.
  mutable std::mutex m_pdfMutex;
  mutable std::unique_ptr<ECPDFModuleDocument> m_document;
  mutable bool m_loaded = false;
  mutable QSizeF m_naturalSize;
};

using ECPDFObjectRef = ECRef<ECPDFObject>;
