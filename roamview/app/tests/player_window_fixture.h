// What the tests of the player's windows share: the resource library, an
// application object of the test's own with its server client, a main
// frame made from resource 128, and the message boxes shown.
#pragma once

#include "roamview/app/main_frame.h"
#include "roamview/app/player_app.h"
#include "roamview/app/player_messages.h"

#include "common/netline/testing/scripted_server.h"
#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "tools/testing/pump.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/temp_machine_root.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace roamview::test {

namespace kt = tavisk::kernel;

inline std::string frameTitle(CWnd &W) {
  CString Text;
  W.GetWindowText(Text);
  return std::string(Text);
}

// Base is the machine's fixture: a plain machine root, or one that also
// runs the real server program.
template <class Base> class PlayerWindowFixture : public Base {
protected:
  void SetUp() override {
    Base::SetUp();
    if (this->HasFatalFailure())
      return;
    Resources = LoadLibrary("roamviewres.dll");
    ASSERT_NE(Resources, nullptr);
    AfxSetResourceHandle(Resources);
    App.SetRegistryKey(PlayerRegistryKey);
    std::free(const_cast<char *>(App.m_pszProfileName));
    App.m_pszProfileName = strdup("NimbelPlayer");
    AfxSocketInit();
    App.StartServerClient();
    RegisterPlayerMessages();
    kt::resetMessageBoxes();
  }
  void TearDown() override {
    if (Frame && Frame->GetSafeHwnd())
      Frame->DestroyWindow();
    Frame.reset();
    App.Server().Disconnect();
    kt::setMessageBoxBackend(nullptr);
    if (Resources)
      FreeLibrary(Resources);
    Base::TearDown();
  }
  void storeWindowPos(const char *Text) { App.WriteProfileString(SettingsSection, "WindowPos", Text); }
  CMainFrame &makeFrame() {
    Frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(Frame->LoadFrame(128, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    App.m_pMainWnd = Frame.get();
    Frame->ShowWindow(SW_SHOW);
    Frame->UpdateWindow();
    return *Frame;
  }
  CSize clientSize() {
    CRect Client;
    Frame->GetClientRect(&Client);
    return CSize(Client.Width(), Client.Height());
  }
  void connect(netline::test::ScriptedServer &Server) {
    Server.on("GetNimbelVersion",
              [](netline::test::ScriptedPeer &P, const std::string &) { P.reply({"NimbelVersion:5.1.0.0"}); });
    App.Server().SetOwner(Frame->view().GetSafeHwnd());
    ASSERT_TRUE(App.Server().Connect("127.0.0.1", "secret", FALSE, Server.port()));
    // The lists loaded, the view sets the title.
    ASSERT_TRUE(tavisk::testing::pumpUntil(
        5000, [&] { return App.ServerConnected() && frameTitle(*Frame).find("Connecting") != std::string::npos; }));
  }
  std::vector<std::string> shownTexts() {
    std::vector<std::string> Texts;
    for (const kt::ShownMessageBox &Box : kt::takeShownMessageBoxes())
      Texts.push_back(Box.Text);
    return Texts;
  }
  // Compares the frame with its golden picture (the caption's text masked:
  // glyphs are not compared pixel for pixel), then renders it as render does.
  void matchGolden(const std::string &Name, std::vector<RECT> Masks = {}) {
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Frame->GetSafeHwnd());
    ASSERT_TRUE(Shot.has_value());
    Masks.push_back(RECT{0, 0, Shot->Width, 22});
    EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, std::string(ROAMVIEW_GOLDEN_DIR) + "/" + Name, {8, 40}, Masks));
    render(Name);
  }
  void render(const std::string &Name) {
    EXPECT_TRUE(tavisk::ui::renderWindowToPng(Frame->GetSafeHwnd(), this->rootHostPath() + "/" + Name));
    if (const char *Keep = std::getenv("TAVISK_KEEP_PNG"))
      tavisk::ui::renderWindowToPng(Frame->GetSafeHwnd(), std::string(Keep) + "/" + Name);
  }

  CPlayerApp App;
  HINSTANCE Resources = nullptr;
  std::unique_ptr<CMainFrame> Frame;
};

using PlayerWindowTest = PlayerWindowFixture<tavisk::testing::TempMachineRoot>;

} // namespace roamview::test
