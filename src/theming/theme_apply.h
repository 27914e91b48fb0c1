#pragma once

#include <QString>

class QApplication;

namespace orvanta {

// Puts the look of the mode on the whole application: the property "theme",
// the Fusion style, the token palette, the rendered sheet and a re-polish of
// every widget. Each step fails alone; nothing happens without an
// application object.
void apply_theme(QApplication* app, const QString& mode);

}  // namespace orvanta
