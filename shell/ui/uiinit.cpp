#include <QWidget>
// Placeholder translation unit; widget sources of the shell are added beside it.
namespace AmbrovexUi { void linkAnchor() {} }
