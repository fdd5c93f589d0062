#pragma once
// Structured mutations of the readers' inputs, the fuzz programs' custom mutator. Documents' contents,
// pasteboard objects, presets and brushes are trees of stored objects that name each other: instance roots
// by identifier, labels and patterns by shared reference, images and embedded documents by resource. A byte
// flip almost never makes one object the root of another, nests groups a thousand levels deep, embeds a
// document in itself or repeats a subtree ten thousand times; these mutations do such things to the parsed
// tree and write it back as the reader expects it (packaged where the reader reads packages). What does not
// parse gets the byte mutations, and so does a share of what does.

#include "EmbloraFuzzEntries.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace EmbloraFuzz {
/// Mutates size bytes at data in place into at most maxSize bytes and answers the new size
/// (libFuzzer's LLVMFuzzerMutate).
using ByteMutator = std::function<size_t(uint8_t* data, size_t size, size_t maxSize)>;

enum class Mutation {
  /// A reference (instance root, shared label or pattern, resource) now names another object, its own
  /// object, or nothing that exists.
  Rewire,
  /// Instances beside an object whose roots go round: each other, themselves, or a group holding them.
  Cycle,
  /// Instances each of the one before, starting at an object.
  Chain,
  /// Copies of a stored object beside it, with its identifier or new ones.
  Duplicate,
  /// An object inside groups many levels deep, its combine mode (add, subtract, intersect, exclude) set.
  Nest,
  /// Groups of instances of the group below: the drawings multiply level by level.
  FanOut,
  /// An array's elements repeated many times.
  Multiply,
  /// A number set to an extreme.
  Extreme,
  /// A stored object's class changed to another registered class.
  Reclass,
  /// A property of one stored object copied into another.
  Transplant,
  /// A member or element removed.
  Remove,
  /// Packages only: an embedded document object holding this package, one of its resources or itself.
  Embed,
  /// Packages only: embedded documents, several at each of several levels, sharing one inner document.
  NestEmbedded,
  /// Packages only: the byte mutations of one entry (the contents or a resource).
  EntryBytes,
  /// The byte mutations of the whole input.
  Bytes,
};

/// The kinds named in a comma-separated list ("rewire,nest", names as in the enumeration, lower case, words
/// joined by '-'), or every structured kind but those named after a leading '-'; none when a name is unknown.
std::optional<QList<Mutation>> mutationsNamed(const QString& list);
/// Narrows the kinds mutate() picks from (every structured kind at first): a known fault that the fuzzer keeps
/// meeting through one kind need not hide the others while it is mended.
void setStructuredMutations(const QList<Mutation>& kinds);

/// One mutation of data, an input of target's reader, within maxSize bytes; seed picks its kind and
/// details, the same seed the same mutation.
QByteArray mutate(const Target& target, const QByteArray& data, size_t maxSize, unsigned seed,
                  const ByteMutator& bytes);
/// The mutation of the kind given; empty when it does not apply to data (nothing of that kind, not parsed,
/// over maxSize).
QByteArray mutateWith(Mutation kind, const Target& target, const QByteArray& data, size_t maxSize, unsigned seed,
                      const ByteMutator& bytes);
/// A stored object of b placed among a's objects (for trees), else a's start joined to b's end.
QByteArray crossOver(const Target& target, const QByteArray& a, const QByteArray& b, size_t maxSize, unsigned seed);
}  // namespace EmbloraFuzz
