// The page script in a real WebKitGTK view: marks, strips, shortcuts and links.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "embed/test_page_script.embed.h"
#include "web_harness.h"

namespace {

using page_script_test::WebHarness;

std::string page_script() {
  const auto bytes = page_script_test_embed::test_page_script();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Stands in for the window shell's invoke function and records the calls.
const char* kInvokeRecorder =
    "window.__calls = [];"
    "window.__SKIFF_INTERNALS__ = { invoke: function (cmd, args) {"
    "  window.__calls.push(cmd + ' ' + JSON.stringify(args)); return Promise.resolve(null); } };";

const char* kPage = R"html(<!doctype html><html><head><title>t</title></head><body>
<div data-desk-top="side" id="side"></div>
<div data-desk-top="settings" data-skiff-drag-region="false" id="kept"></div>
<a id="other" href="https://elsewhere.example/x?y=1">other</a>
<a id="port" href="http://mirva.test:8080/p">port</a>
<a id="blank" href="/next?a=1" target="_blank">blank</a>
<a id="self" href="/follow">self</a>
<a id="mail" href="mailto:hi@mirva.example">mail</a>
<a id="js" href="javascript:alert(1)">js</a>
<a id="nested" href="https://elsewhere.example/n"><span id="inner">icon</span></a>
</body></html>)html";

const char* kBase = "http://mirva.test/console/page.html";

class PageScript : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(web.load(kPage, kBase)); }

  std::string key(const std::string& init) {
    return web.eval("(function(){ var e = new KeyboardEvent('keydown', Object.assign({bubbles:true, cancelable:true}, " +
                    init + ")); document.body.dispatchEvent(e); return String(e.defaultPrevented); })()");
  }
  // A dispatched click runs a link's activation behaviour when nothing
  // prevents it, as a user's click does.
  std::string click(const std::string& id) {
    return web.eval("(function(){ var e = new MouseEvent('click', {bubbles:true, cancelable:true});"
                    " var el = document.getElementById('" + id + "'); el.dispatchEvent(e);"
                    " return String(e.defaultPrevented); })()");
  }
  std::string calls() { return web.eval("window.__calls.join('\\n')"); }

  WebHarness web{{kInvokeRecorder, page_script()}};
};

TEST_F(PageScript, GlobalClassesStyleAndStrips) {
  EXPECT_EQ(web.eval("String(window.__mirvaNativeGoogleLogin)"), "2");
  EXPECT_EQ(web.eval("typeof window.__mirvaNativeGoogleLogin"), "number");
  EXPECT_EQ(web.eval("document.documentElement.className"), "mirva-desktop");  // no "Mac" here
  EXPECT_EQ(web.eval("document.getElementById('mirva-desk-css').parentNode === document.head"), "true");
  EXPECT_EQ(web.eval("document.getElementById('mirva-desk-css').textContent"),
            "html.mirva-desktop [data-desk-top='side']{padding-top:34px!important;padding-left:12px!important;}"
            "html.mirva-desktop [data-desk-top='settings']{padding-top:36px!important;}"
            "html.mirva-desktop [data-desk-expand]{left:84px!important;top:6px!important;}"
            "html.mirva-desktop [data-desk-overlay]{padding-top:30px!important;}");
  EXPECT_EQ(web.eval("document.getElementById('mirva-desk-drag').getAttribute('style')"),
            "position:fixed;top:0;left:0;width:296px;height:30px;z-index:2147483646;");
  EXPECT_EQ(web.eval("document.getElementById('mirva-desk-drag-top').getAttribute('style')"),
            "position:fixed;top:0;left:296px;right:0;height:24px;z-index:2147483646;");
  EXPECT_EQ(web.eval("document.getElementById('mirva-desk-drag').getAttribute('data-skiff-drag-region')"), "");
  EXPECT_EQ(web.eval("document.getElementById('mirva-desk-drag').parentNode === document.body"), "true");
  EXPECT_EQ(web.eval("document.getElementById('side').getAttribute('data-skiff-drag-region')"), "");
  EXPECT_EQ(web.eval("document.getElementById('kept').getAttribute('data-skiff-drag-region')"), "false");
  // Later passes create nothing twice.
  web.eval("document.body.appendChild(document.createElement('p')); 1");
  web.pump(50);
  EXPECT_EQ(web.eval("String(document.querySelectorAll('#mirva-desk-drag, #mirva-desk-drag-top, #mirva-desk-css').length)"),
            "3");
}

TEST_F(PageScript, RemovedMarksComeBackAtTheNextChildListChange) {
  // Removing a strip is itself a child-list change.
  web.eval("document.getElementById('mirva-desk-drag').remove(); 1");
  web.pump(50);
  EXPECT_EQ(web.eval("String(!!document.getElementById('mirva-desk-drag'))"), "true");

  // A class change is not watched: it stays away until children change.
  web.eval("document.documentElement.classList.remove('mirva-desktop'); 1");
  web.pump(50);
  EXPECT_EQ(web.eval("document.documentElement.className"), "");
  web.eval("document.body.appendChild(document.createElement('p')); 1");
  web.pump(50);
  EXPECT_EQ(web.eval("document.documentElement.className"), "mirva-desktop");

  // New console top areas become drag regions.
  web.eval("var d = document.createElement('div'); d.id = 'late'; d.setAttribute('data-desk-top', 'x');"
           " document.body.appendChild(d); 1");
  web.pump(50);
  EXPECT_EQ(web.eval("document.getElementById('late').getAttribute('data-skiff-drag-region')"), "");
}

TEST_F(PageScript, WithoutHeadOrBodyTheElementsGoUnderTheRoot) {
  web.eval("document.head.remove(); 1");
  web.pump(50);
  EXPECT_EQ(web.eval("document.getElementById('mirva-desk-css').parentNode === document.documentElement"), "true");
  web.eval("document.body.remove(); 1");
  web.pump(50);
  EXPECT_EQ(web.eval("document.getElementById('mirva-desk-drag').parentNode === document.documentElement"), "true");
  EXPECT_EQ(web.eval("document.getElementById('mirva-desk-drag-top').parentNode === document.documentElement"), "true");
}

TEST_F(PageScript, Shortcuts) {
  web.eval("window.__searches = 0; window.addEventListener('zure:search', function (e) {"
           " if (e.detail === null) window.__searches++; }); 1");
  struct Case {
    const char* init;
    const char* prevented;
    int searches;
  };
  const Case cases[] = {
      {"{key:'f', ctrlKey:true}", "true", 1},
      {"{key:'F', ctrlKey:true}", "true", 1},
      {"{key:'f', metaKey:true}", "true", 1},
      {"{key:'f', ctrlKey:true, shiftKey:true}", "false", 0},
      {"{key:'F', ctrlKey:true, shiftKey:true}", "false", 0},
      {"{key:'f', ctrlKey:true, altKey:true}", "false", 0},
      {"{key:'f'}", "false", 0},
      {"{key:'c', ctrlKey:true}", "false", 0},
      {"{key:'p', ctrlKey:true}", "false", 0},
      {"{key:',', ctrlKey:true}", "true", 0},
  };
  for (const auto& c : cases) {
    web.eval("window.__searches = 0; 1");
    EXPECT_EQ(key(c.init), c.prevented) << c.init;
    EXPECT_EQ(web.eval("String(window.__searches)"), std::to_string(c.searches)) << c.init;
  }
  EXPECT_TRUE(web.navigations().empty());
}

TEST_F(PageScript, SettingsShortcutClicksTheSettingsButton) {
  web.eval("var b = document.createElement('button'); b.setAttribute('aria-label', '설정');"
           " b.onclick = function () { window.__settings = (window.__settings || 0) + 1; };"
           " document.body.appendChild(b); 1");
  EXPECT_EQ(key("{key:',', ctrlKey:true}"), "true");
  EXPECT_EQ(web.eval("String(window.__settings)"), "1");
}

TEST_F(PageScript, ReloadShortcut) {
  const std::pair<const char*, bool> cases[] = {
      {"{key:'r', ctrlKey:true}", true},
      {"{key:'R', ctrlKey:true, shiftKey:true}", true},
      {"{key:'r', metaKey:true}", true},
      {"{key:'r', ctrlKey:true, altKey:true}", false},
      {"{key:'r'}", false},
  };
  for (const auto& [init, reloads] : cases) {
    web.clear_navigations();
    EXPECT_EQ(key(init), reloads ? "true" : "false") << init;
    web.pump(100);
    if (reloads) {
      ASSERT_FALSE(web.navigations().empty()) << init;
      EXPECT_EQ(web.navigations().front(), std::string("reload ") + kBase) << init;
    } else {
      EXPECT_TRUE(web.navigations().empty()) << init;
    }
  }
}

TEST_F(PageScript, LinksToOtherHostsGoToTheOpener) {
  EXPECT_EQ(click("other"), "true");
  EXPECT_EQ(click("port"), "true");
  EXPECT_EQ(click("mail"), "true");
  EXPECT_EQ(click("js"), "true");
  EXPECT_EQ(click("inner"), "true");
  web.pump(100);
  EXPECT_EQ(calls(),
            "plugin:opener|open_url {\"url\":\"https://elsewhere.example/x?y=1\"}\n"
            "plugin:opener|open_url {\"url\":\"http://mirva.test:8080/p\"}\n"
            "plugin:opener|open_url {\"url\":\"mailto:hi@mirva.example\"}\n"
            "plugin:opener|open_url {\"url\":\"javascript:alert(1)\"}\n"
            "plugin:opener|open_url {\"url\":\"https://elsewhere.example/n\"}");
  EXPECT_TRUE(web.navigations().empty());
}

TEST_F(PageScript, SameHostLinks) {
  EXPECT_EQ(click("blank"), "true");
  web.pump(100);
  ASSERT_EQ(web.navigations().size(), 1u);
  EXPECT_EQ(web.navigations()[0], "http://mirva.test/next?a=1");
  web.clear_navigations();

  EXPECT_EQ(click("self"), "false");
  web.pump(100);
  ASSERT_EQ(web.navigations().size(), 1u);
  EXPECT_EQ(web.navigations()[0], "http://mirva.test/follow");
  EXPECT_EQ(calls(), "");
}

TEST(PageScriptWithoutInvoke, OtherHostLinkDoesNothing) {
  WebHarness web{{page_script()}};
  ASSERT_TRUE(web.load(kPage, kBase));
  EXPECT_EQ(web.eval("(function(){ var e = new MouseEvent('click', {bubbles:true, cancelable:true});"
                     " document.getElementById('other').dispatchEvent(e); return String(e.defaultPrevented); })()"),
            "true");
  web.pump(100);
  EXPECT_TRUE(web.navigations().empty());
}

}  // namespace

int main(int argc, char** argv) {
  // InitGoogleTest takes its flags out of argv; a restart needs them all.
  std::vector<char*> original(argv, argv + argc);
  ::testing::InitGoogleTest(&argc, argv);
  bool listing = ::testing::GTEST_FLAG(list_tests);
  if (!listing && std::getenv("DISPLAY") == nullptr && std::getenv("MIRVA_UNDER_XVFB") == nullptr) {
    // Start again inside a virtual X server.
    ::setenv("MIRVA_UNDER_XVFB", "1", 1);
    std::vector<char*> command{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (char* arg : original) command.push_back(arg);
    command.push_back(nullptr);
    ::execvp("xvfb-run", command.data());
    return 127;
  }
  if (!listing) gtk_init(&argc, &argv);
  return RUN_ALL_TESTS();
}
