// Start-up texts of the windows' controls and the leads of the result lines. The window
// adapters show them and the logic compares against them (an untouched box still holds its
// start text).
#pragma once

namespace korvane::form1_texts {

// The two boxes start empty and show these greyed until there is input, so a first paste or
// keystroke is the input itself; a box set back to its hint is emptied.
inline constexpr char16_t kText2Placeholder[] = u"输入拼多多商品网址或catID";
inline constexpr char16_t kText1Placeholder[] = u"输入查询有误的网址";
// The name line reads the same before and after a lookup.
inline constexpr char16_t kLabel2Start[] = u"商品名：";
inline constexpr char16_t kLabel3Start[] = u"商品类目：";
inline constexpr char16_t kLabel4Start[] = u"正在查询。。。";
// The service notice while neither service base answers, and a lookup's category text then.
inline constexpr char16_t kServiceUnreachable[] = u"无法连接服务器，请检查网络后重试";
// The catID of the last lookup, shown because an address lookup would otherwise hide it.
inline constexpr char16_t kLabel6Start[] = u"catID：";
// The leads of the name and category lines once a lookup has shown its result.
inline constexpr char16_t kNamePrefix[] = u"商品名：";
// The category line after the seller stopped a lookup (Esc or "取消").
inline constexpr char16_t kCancelled[] = u"已取消";
inline constexpr char16_t kCategoryPrefix[] = u"商品类目：";

}  // namespace korvane::form1_texts

namespace korvane::form4_texts {

// Text3 of the login window at each opening; "打开网址" treats it as "no address typed".
inline constexpr char16_t kText3Start[] = u"输入网址";

}  // namespace korvane::form4_texts
