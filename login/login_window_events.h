// The login window's (Form4's) event logic. The window adapter calls one function per event;
// each works on rt.form4 (its controls and WebBrowser1), rt.session (the openings, the
// hand-over, the capture) and rt.form1's message boxes. Every step is guarded on its own, so
// none of these throws.
#pragma once

#include "platform/browser.h"
#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// The window has just opened (the adapter runs this only for a window that was closed):
// back to the design state, navigate to the handed-over address or the login page, count the
// opening.
void OnLoginWindowOpening(Runtime& rt);
// The browser's DownloadComplete: "保存并退出" becomes usable.
void OnLoginDownloadComplete(Runtime& rt);
// Command2 "保存并退出": closes at once on a loaded page, else asks first.
void OnLoginSaveAndExit(Runtime& rt);
// Command7 "打开网址". With Text3 untouched it goes to the handed-over address, or to the login
// page when nothing was ever handed over.
void OnLoginOpenAddress(Runtime& rt);
void OnLoginRefresh(Runtime& rt);  // Command3 "刷新网页"
void OnLoginStop(Runtime& rt);     // Command4 "网页停止"
void OnLoginBack(Runtime& rt);     // Command5 "网页后退"; no history is ignored
void OnLoginForward(Runtime& rt);  // Command6 "网页前进"; no history is ignored
// Command8 "不再弹窗": no automatic opening for the rest of the run.
void OnLoginNoMorePopups(Runtime& rt);
// Command9 "不能登录解决方法": the help page of the session.
void OnLoginHelp(Runtime& rt);
// Both close paths (Command2 and the window's own close button), before the window goes:
// loginDone, stop loading, capture the page into session.capturedPageHtml and the cookie into
// session.loginCookie.
void OnLoginWindowClosing(Runtime& rt);

// The page text kept at closing: the innerHTML of the document's HTML element with every
// "class=" followed by a double quote (a quoted value is unchanged, an unquoted one gains an
// opening quote). The empty text when the document has no HTML element. Errors pass up.
Text CaptureDocumentHtml(Browser& browser);

// The login cookie: document.cookie of the page, then the stored cookies of the marketplace's
// hosts it lacks (HttpOnly ones), as name=value pairs joined by "; ". Errors pass up.
Text CaptureLoginCookie(Runtime& rt, Browser& browser);

}  // namespace korvane
