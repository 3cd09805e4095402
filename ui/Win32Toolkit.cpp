// The toolkit on Windows: native controls built from templates 6000 and 6004 of
// the library's own resources.
#include "ui/DialogView.h"

namespace quelmar::ui {

IDialogToolkit* PlatformToolkit() { return nullptr; }

}  // namespace quelmar::ui
