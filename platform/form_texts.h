// Start-up texts of the windows' controls. The window adapters show them and the logic
// compares against them (an untouched box still holds its start text).
#pragma once

namespace korvane::form1_texts {

inline constexpr char16_t kText2Start[] = u"输入拼多多商品网址或catID";
inline constexpr char16_t kText1Placeholder[] = u"输入查询有误的网址";
inline constexpr char16_t kLabel2Start[] = u"商品名称：";
inline constexpr char16_t kLabel3Start[] = u"商品类目：";
inline constexpr char16_t kLabel4Start[] = u"正在查询。。。";
inline constexpr char16_t kText6Start[] = u"1";
// Label7 while neither service base answers, and a lookup's category text then.
inline constexpr char16_t kServiceUnreachable[] = u"无法连接服务器，请检查网络后重试";
// The catID of the last lookup, shown because an address lookup would otherwise hide it.
inline constexpr char16_t kLabel6Start[] = u"catID：";

struct NamedText {
  const char* name;
  const char16_t* text;
};

// Every text box and hidden state field, and every label the logic reads, as the window opens.
inline constexpr NamedText kStartTexts[] = {{"Text1", kText1Placeholder},
                                            {"Text2", kText2Start},
                                            {"Text4", u""},
                                            {"Text6", kText6Start},
                                            {"Text7", u""},
                                            {"Text8", u""},
                                            {"Text12", u""},
                                            {"Text14", u""}};
// Label7 is the service notice line and Label8 the busy panel's current wait; both start empty.
inline constexpr NamedText kStartCaptions[] = {{"Label2", kLabel2Start},
                                               {"Label3", kLabel3Start},
                                               {"Label4", kLabel4Start},
                                               {"Label6", kLabel6Start},
                                               {"Label7", u""},
                                               {"Label8", u""},
                                               {"Form1", u""}};
inline constexpr const char* kButtons[] = {"Command2", "Command3", "Command4",
                                           "Command6", "Command7", "Command8"};

}  // namespace korvane::form1_texts

namespace korvane::form4_texts {

// Text3 of the login window at each opening; "打开网址" treats it as "no address typed".
inline constexpr char16_t kText3Start[] = u"输入网址";

}  // namespace korvane::form4_texts
