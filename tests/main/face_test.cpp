// The program's texts follow the language the desktop reports for the user:
// Chinese readers see exactly the texts the program always had, everyone
// else an English face with the same window, menu and behaviour.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/component/application.h"
#include "core/main/face.h"
#include "core/main/main_form.h"
#include "tests/main/fake_os.h"

namespace buzzmote::main {
namespace {

// One row of the language table. After the window caption, the captions hold GroupBox1 and then
// the other controls in the loop's order, ending with the home-page label.
struct FaceCase {
  const char* what;
  std::string language;               // as the platform reports it
  std::vector<std::string> captions;  // window caption, then the check boxes, label, OK
  std::vector<std::string> menu;
  std::string home, like;
};

// Google Test prints a failing parameter through this overload, so a failure names the case
// instead of dumping its bytes.
void PrintTo(const FaceCase& c, std::ostream* os) {
  *os << c.what;
}

class FaceTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceTest, TheWindowTheMenuAndThePagesSpeakTheUsersLanguage) {
  const FaceCase& c = GetParam();
  fakes::FakeOs os;
  os.language = c.language;
  Application app{os};
  auto* frm = new TfrmMain(app, [](const clFly::FlySettings&, bool) {});
  // FakeOs keeps a layout only for a MainForm window, so null means the form never created its
  // window; the assertion stops before controls is indexed.
  ASSERT_NE(os.formLayout, nullptr);
  const auto& controls = os.formLayout->controls;
  std::vector<std::string> captions{std::string(os.formLayout->caption)};
  // This order must match the tables below: " 设置 " is GroupBox1 and "更多..." is lbHomePage.
  for (Control i : {GroupBox1, chbFlyFromCursor, chbOnTop, chbStartup, Label1, bOK, lbHomePage})
    captions.emplace_back(controls[i].caption);
  EXPECT_EQ(captions, c.captions);

  // -1 picks nothing, so the menu only records its visible captions.
  os.menuChoice = -1;
  // The tray right click makes the form show its popup menu, which FakeOs records with separators
  // as "-".
  os.sink->OnTrayNotify(frm->Handle(), platform::kTrayRButtonUp);
  EXPECT_EQ(os.menuCaptions, c.menu);

  frm->pmiAboutClick();
  frm->lbHomePageClick();
  frm->bLikeClick();
  // About and the home-page label open the language's home page, while Like opens the same page
  // for every language.
  EXPECT_EQ(os.urls, (std::vector<std::string>{c.home, c.home, c.like}));
}

const std::vector<std::string> kChinese{"Buzzmote 1.5", " 设置 ",         "触碰到鼠标时飞走",
                                        "总在最前",     "启动软件时载入", "载入数量",
                                        "确定",         "更多..."};
const std::vector<std::string> kChineseMenu{"设置",     "-", "增加",    "添加 5 只",
                                            "清除全部", "-", "关于...", "退出"};
const std::vector<std::string> kEnglish{"Buzzmote 1.5",
                                        " Settings ",
                                        "Fly away when touched",
                                        "Always on top",
                                        "Start at login",
                                        "Flies at start",
                                        "OK",
                                        "More..."};
const std::vector<std::string> kEnglishMenu{"Settings",  "-", "Add a fly", "Add 5 flies",
                                            "Clear all", "-", "About...",  "Exit"};
constexpr const char* kLike = "https://buzzmote.example.org/buzzmotelike.html";

// Every language other than "zh", the empty one included, gets the English texts and the "/en/"
// home page. The last lambda names each instance after its what field.
INSTANTIATE_TEST_SUITE_P(Face, FaceTest,
                         ::testing::Values(FaceCase{"Chinese", "zh", kChinese, kChineseMenu,
                                                    "https://buzzmote.example.org/", kLike},
                                           FaceCase{"English", "en", kEnglish, kEnglishMenu,
                                                    "https://buzzmote.example.org/en/", kLike},
                                           FaceCase{"German", "de", kEnglish, kEnglishMenu,
                                                    "https://buzzmote.example.org/en/", kLike},
                                           FaceCase{"Japanese", "ja", kEnglish, kEnglishMenu,
                                                    "https://buzzmote.example.org/en/", kLike},
                                           FaceCase{"Unknown", "", kEnglish, kEnglishMenu,
                                                    "https://buzzmote.example.org/en/", kLike}),
                         [](const auto& info) { return info.param.what; });

// Compares the two layout tables entry by entry, reporting each mismatch under the Chinese
// control's name.
TEST(Face, TheEnglishWindowKeepsTheChineseGeometryWhereItsTextsFit) {
  // Sizes change only where a caption needed more room; positions never.
  for (int i = 0; i < kControlCount; ++i) {
    const auto &zh = kMainFormControls[i], &en = kEnglishFormControls[i];
    EXPECT_EQ(zh.left, en.left) << zh.name;
    EXPECT_EQ(zh.top, en.top) << zh.name;
    EXPECT_GE(en.width, zh.width) << zh.name;
    EXPECT_GE(en.height, zh.height) << zh.name;
  }
  // An equal client size means the English window is no larger than the Chinese one.
  EXPECT_EQ(kEnglishFormLayout.clientSize, kMainFormLayout.clientSize);
}

}  // namespace
}  // namespace buzzmote::main
