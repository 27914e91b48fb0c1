#pragma once

#include "ui/window/window_feature.h"

class QLabel;
class QWidget;

namespace orvanta {

// The public-message banner over the charts. The bar exists, hidden; the
// fetch that fills it is not built yet.
class WindowPublicMessages : public WindowFeature {
 public:
  explicit WindowPublicMessages(MainWindow& window);

  QWidget* _pubmsg_bar = nullptr;
  QLabel* _pubmsg_label = nullptr;

  // Constructor step 28: the bar as the first item of the root layout.
  void build_bar();
  void _check_public_messages();
};

}  // namespace orvanta
