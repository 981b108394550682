#pragma once
// The web pages that the main toolbar opens, by button; all addresses are kept here.
#include <QString>

#include "scan/toolbar_buttons.h"

namespace varudo {

inline constexpr const char* kNewsPage = "https://varudo.example/news";
inline constexpr const char* kShopPage = "https://varudo.example/shop";
inline constexpr const char* kHelpPage = "https://varudo.example/help";
inline constexpr const char* kContactPage = "https://varudo.example/contact";
inline constexpr const char* kTextRecognitionPage = "https://varudo.example/ocr";

// The page of a toolbar button (news, shop, help centre, customer contact, text
// recognition); empty for every other button.
inline QString web_page_of_button(MainToolbarButton button) {
    switch (button) {
    case MainToolbarButton::news: return QString::fromLatin1(kNewsPage);
    case MainToolbarButton::shop: return QString::fromLatin1(kShopPage);
    case MainToolbarButton::help: return QString::fromLatin1(kHelpPage);
    case MainToolbarButton::contact: return QString::fromLatin1(kContactPage);
    case MainToolbarButton::text_recognition: return QString::fromLatin1(kTextRecognitionPage);
    default: return {};
    }
}

}  // namespace varudo
