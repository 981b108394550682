#pragma once
// The web pages that the main toolbar opens, by button index; all addresses are kept here.
#include <QString>

namespace varudo {

inline constexpr const char* kNewsPage = "https://varudo.example/news";
inline constexpr const char* kShopPage = "https://varudo.example/shop";
inline constexpr const char* kHelpPage = "https://varudo.example/help";
inline constexpr const char* kContactPage = "https://varudo.example/contact";
inline constexpr const char* kTextRecognitionPage = "https://varudo.example/ocr";

// The page of a toolbar button (9 news, 10 shop, 12 help centre, 13 customer contact,
// 14 text recognition); empty for every other index.
inline QString web_page_of_button(int index) {
    switch (index) {
    case 9: return QString::fromLatin1(kNewsPage);
    case 10: return QString::fromLatin1(kShopPage);
    case 12: return QString::fromLatin1(kHelpPage);
    case 13: return QString::fromLatin1(kContactPage);
    case 14: return QString::fromLatin1(kTextRecognitionPage);
    default: return {};
    }
}

}  // namespace varudo
