#pragma once
// NSSavePanel and NSOpenPanel as window-modal QFileDialogs (open(), never exec()).
//
// Tests answer the panels without a user: setTestResponder() makes every panel ask the responder instead
// of showing itself; the completion still arrives on the next event cycle, as with a real panel.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

struct FilePanelRequest {
  enum class Kind { Save, Open };
  Kind kind = Kind::Open;
  QWidget* window = nullptr;  // the panel is window-modal on it (application-modal without one)
  QString title;
  QStringList nameFilters;    // "Emblora Document (*.emblora)"
  QString defaultSuffix;      // Save: appended when the name has none
  QString proposedName;       // Save: the file name offered
  QString directory;          // used only when it exists
  bool allowsMultipleSelection = true;  // Open
};

class FilePanels {
 public:
  /// Save panel: completion(url) with the chosen file, or nullopt when cancelled. Qt's overwrite
  /// confirmation is on.
  static void beginSave(const FilePanelRequest& request, std::function<void(std::optional<QUrl>)> completion);
  /// Open panel for existing files: completion(urls), empty when cancelled.
  static void beginOpen(const FilePanelRequest& request, std::function<void(QList<QUrl>)> completion);

  /// Answers panels instead of a user: the chosen files, empty = cancelled.
  using TestResponder = std::function<QList<QUrl>(const FilePanelRequest&)>;
  static void setTestResponder(TestResponder responder);
  static bool hasTestResponder();

  /// Where a panel opens: the request's folder when it exists, else the folder of the document whose window
  /// (or sheet) the panel is for, else the folder a panel last chose a file in, else the user's documents
  /// folder, else home; never the process's working folder, which for a program started from a desktop means
  /// nothing to the user.
  static QString initialDirectory(const FilePanelRequest& request);
  /// The folder of the file a panel last chose, remembered across launches (PlatformSettings::filePanelLastFolder).
  static QString lastUsedDirectory();
  /// What a panel's answer makes the last used folder (the folder of the first file chosen).
  static void rememberChosen(const QList<QUrl>& chosen);
};
