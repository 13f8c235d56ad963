#pragma once

namespace update {

// The state of a version check, shared by the scheduler, the check job and the dialog.
enum class TUpdateState {
    usNotChecked,
    usChecking,
    usLatestVersion,
    usOptionalUpdate,
    usOldVersion,
    usError,
    usCancelled,
};

} // namespace update
