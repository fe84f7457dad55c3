// The main window's small commands. Each step is guarded: none of these throws.
#pragma once

#include "platform/runtime.h"

namespace korvane {

// "复制淘宝商品软件": the companion product's page.
void OnCommand3(Runtime& rt);
// "登录拼多多": shows the login window without waiting and without handing an address over,
// so it opens on an address handed over earlier or on the login page.
void OnCommand4(Runtime& rt);
// "退出软件".
void OnCommand6(Runtime& rt);
// "怎样找catID": the help page the start probe named.
void OnLabel5(Runtime& rt);

// A paste into Text2 of several non-blank lines: one address box cannot take them, so the
// user is offered a batch run on the pasted list ("批量查询" without its dialog); declined, or
// while a command runs, Text2 keeps the first line alone. A paste of one line only is put
// into Text2 as it is, without its line ends.
void OnSeveralLinesPasted(Runtime& rt, const Text& pasted);

}  // namespace korvane
