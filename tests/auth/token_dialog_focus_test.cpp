// The token dialog opens ready for typing: keys pressed right after it shows
// land in the token field, without a click first.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <string_view>

#include "auth/auth_fixture.h"
#include "auth/token_dialog.h"

namespace orvanta::auth {
namespace {

using TokenDialogFocusTest = testing::AuthTest;

TEST_F(TokenDialogFocusTest, KeysTypedRightAfterOpeningFillTheToken) {
  struct Case {
    const char* context;
    bool allow_show_token;
  };
  const Case cases[] = {{"startup", false}, {"settings", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    use_unreachable_sites();
    TokenDialog d(store_, nullptr, c.context, c.allow_show_token);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(QApplication::focusWidget(), d.token_edit());
    // Through the window, as the keyboard delivers them.
    for (const char ch : std::string_view("ORVANTA-k3y")) QTest::keyClick(d.windowHandle(), ch);
    EXPECT_EQ(d.token_edit()->text(), QStringLiteral("ORVANTA-k3y"));
    EXPECT_TRUE(d.isVisible()) << "typing alone submits nothing";
    d.reject();
  }
}

}  // namespace
}  // namespace orvanta::auth
