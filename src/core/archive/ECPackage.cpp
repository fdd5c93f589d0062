#include "ECPackage.h"

#include <QCoreApplication>
#include <QSet>
#include <zip.h>

namespace {
QString tr(const char* text) { return QCoreApplication::translate("ECPackage", text); }

void setText(QString* out, const QString& text) {
  if (out) *out = text;
}

// Owns a zip_t and discards it unless closed.
struct ZipHandle {
  zip_t* zip = nullptr;
  ~ZipHandle() {
    if (zip) zip_discard(zip);
  }
};

struct SourceHandle {
  zip_source_t* source = nullptr;
  ~SourceHandle() {
    if (source) zip_source_free(source);
  }
};

bool isSafeEntryName(const QString& name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return false;
  for (const QString& part : name.split(QLatin1Char('/'))) {
    if (part == QLatin1String("..") || part == QLatin1String(".")) return false;
  }
  return true;
}

bool addEntry(zip_t* zip, const QString& name, const QByteArray& data, bool compress) {
  // libzip reads the buffer at zip_close; the caller keeps data alive until then.
  zip_source_t* src = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
  if (!src) return false;
  const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(src);
    return false;
  }
  return zip_set_file_compression(zip, zip_uint64_t(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, compress ? 1 : 0) == 0;
}

std::optional<QByteArray> readEntry(zip_t* zip, zip_uint64_t index, qint64 size) {
  zip_file_t* file = zip_fopen_index(zip, index, 0);
  if (!file) return std::nullopt;
  QByteArray data;
  data.resize(size);
  qint64 done = 0;
  bool ok = true;
  while (done < size) {
    const zip_int64_t n = zip_fread(file, data.data() + done, zip_uint64_t(size - done));
    if (n <= 0) {
      ok = false;
      break;
    }
    done += n;
  }
  // The stated size must be the whole entry: a longer stream is a lie about its size.
  char extra = 0;
  if (ok && zip_fread(file, &extra, 1) != 0) ok = false;
  zip_fclose(file);
  if (!ok) return std::nullopt;
  return data;
}
}  // namespace

QByteArray ECPackage::write(const QByteArray& mimetype, const QList<ECPackageEntry>& entries, QString* errorText,
                            const ECPackageLimits& limits) {
  if (entries.size() + 1 > limits.maxEntries) {
    setText(errorText, tr("The document has too many parts to be opened again."));
    return {};
  }
  qint64 total = mimetype.size();
  for (const auto& e : entries) {
    if (e.data.size() > limits.maxEntryBytes) {
      setText(errorText, tr("A part of the document (%1) is too large to be opened again.").arg(e.name));
      return {};
    }
    total += e.data.size();
  }
  if (total > limits.maxTotalBytes) {
    setText(errorText, tr("The document is too large to be opened again."));
    return {};
  }
  zip_error_t error;
  zip_error_init(&error);
  SourceHandle buffer{zip_source_buffer_create(nullptr, 0, 0, &error)};
  if (!buffer.source) {
    setText(errorText, tr("The package buffer could not be created."));
    return {};
  }
  ZipHandle zip{zip_open_from_source(buffer.source, ZIP_TRUNCATE, &error)};
  zip_error_fini(&error);
  if (!zip.zip) {
    setText(errorText, tr("The package could not be started."));
    return {};
  }
  zip_source_keep(buffer.source);  // the package would free it on close; we read the result from it
  bool ok = addEntry(zip.zip, mimetypeEntryName, mimetype, false);
  for (const auto& e : entries) {
    if (!ok) break;
    ok = isSafeEntryName(e.name) && e.name != mimetypeEntryName && addEntry(zip.zip, e.name, e.data, e.compress);
  }
  if (!ok) {
    setText(errorText, tr("An entry could not be added to the package."));
    return {};
  }
  if (zip_close(zip.zip) != 0) {
    setText(errorText, QString::fromUtf8(zip_strerror(zip.zip)));
    return {};
  }
  zip.zip = nullptr;
  QByteArray out;
  zip_stat_t st;
  if (zip_source_stat(buffer.source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(buffer.source) != 0) {
    setText(errorText, tr("The package could not be read back."));
    return {};
  }
  out.resize(qsizetype(st.size));
  const zip_int64_t n = zip_source_read(buffer.source, out.data(), st.size);
  zip_source_close(buffer.source);
  if (n != zip_int64_t(st.size)) {
    setText(errorText, tr("The package could not be read back."));
    return {};
  }
  return out;
}

std::optional<QList<ECPackageEntry>> ECPackage::read(const QByteArray& data, const QByteArray& expectedMimetype,
                                                     const ECPackageLimits& limits, QString* errorText) {
  if (data.isEmpty()) {
    setText(errorText, tr("The file is empty."));
    return std::nullopt;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &error);
  if (!src) {
    zip_error_fini(&error);
    setText(errorText, tr("The file could not be read."));
    return std::nullopt;
  }
  ZipHandle zip{zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error)};
  zip_error_fini(&error);
  if (!zip.zip) {
    zip_source_free(src);
    setText(errorText, tr("The file is not a package or it is damaged."));
    return std::nullopt;
  }
  const zip_int64_t count = zip_get_num_entries(zip.zip, 0);
  if (count <= 0 || count > limits.maxEntries) {
    setText(errorText, count <= 0 ? tr("The package is empty.") : tr("The package has too many entries."));
    return std::nullopt;
  }
  // Sizes first: nothing is inflated before the whole package is known to be within the limits.
  QList<qint64> sizes;
  QList<QString> names;
  QSet<QString> seen;
  qint64 total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip.zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) {
      setText(errorText, tr("The package is damaged."));
      return std::nullopt;
    }
    const QString name = QString::fromUtf8(st.name);
    if (name.endsWith(QLatin1Char('/'))) {  // a folder entry carries nothing
      names.append(QString());
      sizes.append(0);
      continue;
    }
    if (!isSafeEntryName(name) || seen.contains(name)) {
      setText(errorText, tr("The package holds an entry with an invalid or repeated name."));
      return std::nullopt;
    }
    seen.insert(name);
    if (st.size > zip_uint64_t(limits.maxEntryBytes)) {
      setText(errorText, tr("An entry of the package is larger than allowed."));
      return std::nullopt;
    }
    total += qint64(st.size);
    if (total > limits.maxTotalBytes) {
      setText(errorText, tr("The package is larger than allowed."));
      return std::nullopt;
    }
    names.append(name);
    sizes.append(qint64(st.size));
  }
  if (names.first() != mimetypeEntryName) {
    setText(errorText, tr("The file is not a document of this application."));
    return std::nullopt;
  }
  QList<ECPackageEntry> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    if (names[i].isEmpty()) continue;
    auto bytes = readEntry(zip.zip, zip_uint64_t(i), sizes[i]);
    if (!bytes) {
      setText(errorText, tr("An entry of the package is damaged."));
      return std::nullopt;
    }
    if (i == 0) {
      if (bytes->trimmed() != expectedMimetype) {
        setText(errorText, tr("The file is not a document of this application."));
        return std::nullopt;
      }
      continue;
    }
    entries.append({names[i], *bytes, true});
  }
  return entries;
}
