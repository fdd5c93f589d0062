#pragma once
// List operations the widgets build suggestions from.

#include <QList>

namespace OVArrayHelper {
/// Every non-empty sub-list of list, each keeping list order: by size, and within a size by position
/// (the earliest elements first). (A, B) → [A], [B], [A, B]. 2^n − 1 lists: meant for short lists.
template <typename T>
QList<QList<T>> allSubArraysEmittingObjects(const QList<T>& list) {
  QList<QList<T>> result;
  const qsizetype n = list.size();
  if (n == 0 || n > 20) return result;
  QList<qsizetype> indices;
  for (qsizetype size = 1; size <= n; ++size) {
    // Lexicographic walk over the index combinations of this size.
    indices.resize(size);
    for (qsizetype i = 0; i < size; ++i) indices[i] = i;
    while (true) {
      QList<T> sub;
      sub.reserve(size);
      for (qsizetype i : indices) sub.append(list[i]);
      result.append(std::move(sub));
      qsizetype i = size - 1;
      while (i >= 0 && indices[i] == n - size + i) --i;
      if (i < 0) break;
      ++indices[i];
      for (qsizetype j = i + 1; j < size; ++j) indices[j] = indices[j - 1] + 1;
    }
  }
  return result;
}
}  // namespace OVArrayHelper
