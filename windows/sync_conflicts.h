// Conflict copies that sync programs leave beside the catalogue
// (store/conflict_copies.h), offered back to the main window's list.
#pragma once

namespace quillory::syncConflicts {

// Looks beside the catalogue for conflict copies and, for each one that
// holds projects the catalogue does not (same name, description and path),
// asks once: "发现同步冲突副本“<name>”，其中有 N 个项目不在当前列表中。
// 把它们加到列表末尾吗？". "确定" adds them at the list's end in their order,
// in one change of the file, refreshes the main window's list and count,
// and renames the copy to its merged name ("<name>.merged"), never deleting
// it. The main window calls it once it has first shown; the folder watch
// calls it whenever the folder changes.
//
// Safe to call at any time, as often as wanted:
// - a copy answered "取消" is not asked about again while its content stays
//   the same (remembered by content for the rest of the run); once its
//   content changes it is asked about again;
// - a copy that holds nothing new asks nothing and is left where it is;
// - a copy that cannot be read, or that is no catalogue, is left as it is
//   and named in one notice, once: not again at each call for the same
//   content;
// - a call that comes while a copy is being handled (from the modal loop of
//   its question) asks nothing itself: the call in progress looks again
//   once it is done, so no copy is asked about twice;
// - nothing happens while the main window is not open, or while the
//   catalogue cannot be read (another program replacing it, say): the next
//   call looks again.
void offer();

// Forgets the answers and notices of the run before: the main window calls
// it as it is created.
void forgetAnswers();

}  // namespace quillory::syncConflicts
