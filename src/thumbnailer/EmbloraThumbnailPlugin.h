#pragma once
// The document previewer's entry points, kept as C functions so desktop previewers (and our own
// emblora-thumbnailer program) can load them from the shared library by name.
//
// Every function reads the input as untrusted data (the archive's limits apply), renders a fitted image
// through the compositor from the document's own copy, and writes a PNG beside the output first, renaming
// it into place only when it is complete: a failure leaves no output file.

#ifdef __cplusplus
extern "C" {
#endif

/// Result codes.
enum EmbloraThumbnailStatus {
  EmbloraThumbnailOK = 0,
  EmbloraThumbnailBadArguments = 1,
  EmbloraThumbnailUnreadableDocument = 2,
  EmbloraThumbnailRenderFailed = 3,
  EmbloraThumbnailWriteFailed = 4,
  EmbloraThumbnailCancelled = 5,
};

/// A request; cancelled may be set from another thread while a generation runs.
typedef struct EmbloraThumbnailRequest {
  const char* inputPath;   /* local path or file:// URL, UTF-8 */
  const char* outputPath;  /* PNG to write, UTF-8 */
  int maximumSide;         /* pixels of the longer side, 1…16384 */
  volatile int cancelled;
  void* prepared; /* null, or what PrepareThumbnailForURL started; the generation takes it over */
} EmbloraThumbnailRequest;

/// Starts reading the request's input on a thread of its own; the next generation for the request uses what
/// it read. It needs no application object, so a host can call it before starting its own, and the reading
/// overlaps the platform's start. A generation without it reads for itself.
void PrepareThumbnailForURL(EmbloraThumbnailRequest* request);

/// A thumbnail no larger than maximumSide on its longer side, aspect kept. Answers a status.
int GenerateThumbnailForURL(EmbloraThumbnailRequest* request);
void CancelThumbnailGeneration(EmbloraThumbnailRequest* request);
/// A larger preview (maximumSide 0 means 1024) with the canvas background.
int GeneratePreviewForURL(EmbloraThumbnailRequest* request);
void CancelPreviewGeneration(EmbloraThumbnailRequest* request);
/// Why the last generation on the calling thread failed, in the user's language (UTF-8); empty when it did
/// not fail or no reason is known. Valid until the next generation on that thread.
const char* ThumbnailFailureReason(void);

typedef struct EmbloraThumbnailPluginInterface {
  int version; /* 1 */
  int (*generateThumbnail)(EmbloraThumbnailRequest*);
  void (*cancelThumbnail)(EmbloraThumbnailRequest*);
  int (*generatePreview)(EmbloraThumbnailRequest*);
  void (*cancelPreview)(EmbloraThumbnailRequest*);
} EmbloraThumbnailPluginInterface;

/// The table of entry points of this plug-in.
const EmbloraThumbnailPluginInterface* QuickLookGeneratorPluginFactory(void);

#ifdef __cplusplus
}
#endif
