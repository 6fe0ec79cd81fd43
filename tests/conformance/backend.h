// What the port's conformance cases need of the backend they are linked
// with, beyond the port itself.
#pragma once

namespace quillory::conformance {

// Drops the tasks posted to the GUI thread that have not run, as a backend
// may (the port lets a posted task never run), once one has been posted.
// The headless backend drops them as a test's fresh start does; GTK and
// Win32 keep a posted task until a message loop runs it, so there it drops
// nothing.
void dropPostedTasks();

}  // namespace quillory::conformance
