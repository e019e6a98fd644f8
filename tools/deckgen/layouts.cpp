/*
 * Builds one table describing the slide master's eleven layouts and hands out references into it
 * by layout kind. Each entry gives the layout's type and name and its placeholders, with the title
 * first and then the slots that a slide's fills go into, in order. The table is built once, on the
 * first call to layoutDef, and is never changed afterwards. Sizes in the list-style fragments are
 * in hundredths of a point, and boxes are in EMU.
 */
#include "layouts.h"

#include <array>

namespace orvanta::deckgen {
namespace {

// These fragments become the content of a:lstStyle for one placeholder. marL and indent set to 0
// together with buNone remove both the bullet and its hanging indent, and sz="2400" means 24 pt
// text.
constexpr const char* kCentredNoBullet =
    "<a:lvl1pPr marL=\"0\" indent=\"0\" algn=\"ctr\"><a:buNone/><a:defRPr sz=\"2400\"/></a:lvl1pPr>";
constexpr const char* kCaption = "<a:lvl1pPr marL=\"0\" indent=\"0\"><a:buNone/><a:defRPr sz=\"1600\"/></a:lvl1pPr>";
// The tint of 75000 draws the section text in tx1 at 75% strength, so it sits softer than the
// title above it.
constexpr const char* kSectionText =
    "<a:lvl1pPr marL=\"0\" indent=\"0\"><a:buNone/><a:defRPr sz=\"2400\"><a:solidFill>"
    "<a:schemeClr val=\"tx1\"><a:tint val=\"75000\"/></a:schemeClr></a:solidFill></a:defRPr></a:lvl1pPr>";
constexpr const char* kColumnHeader =
    "<a:lvl1pPr marL=\"0\" indent=\"0\"><a:buNone/><a:defRPr sz=\"2400\" b=\"1\"/></a:lvl1pPr>";
constexpr const char* kBigTitle = "<a:lvl1pPr algn=\"ctr\"><a:defRPr sz=\"6000\"/></a:lvl1pPr>";
constexpr const char* kSectionTitle = "<a:lvl1pPr><a:defRPr sz=\"6000\"/></a:lvl1pPr>";
constexpr const char* kCaptionTitle = "<a:lvl1pPr><a:defRPr sz=\"3200\"/></a:lvl1pPr>";
constexpr const char* kNoBullet = "<a:lvl1pPr marL=\"0\" indent=\"0\"><a:buNone/><a:defRPr sz=\"3200\"/></a:lvl1pPr>";

// The Content with Caption and Picture with Caption layouts share these three boxes. The title
// column ends at y = 457200 + 1600200 = 2057400, which is exactly where the caption text begins.
// The left column ends at x = 839788 + 3932237 = 4772025, which leaves a gap before the main box
// starts at 5183188.
constexpr Rect kCaptionTitleBox{839788, 457200, 3932237, 1600200};
constexpr Rect kCaptionMainBox{5183188, 987425, 6172200, 4873625};
constexpr Rect kCaptionTextBox{839788, 2057400, 3932237, 3811588};

// Builds a title placeholder with slot false, so it is not filled from Slide::fills and
// LayoutDef::title() finds it. By default it has no idx and takes the master's title box (own
// false), and the rect is kept only so that content can be placed by geometry.
Placeholder title(Rect r = kMasterTitle, bool own = false, const char* bodyPr = "", const char* lst = "") {
  return {"title", -1, r, own, "Title 1", "", bodyPr, lst, false};
}

// Entry i must describe the LayoutKind whose value is i, because layoutDef indexes this array by
// the enum value. More than kLayoutKindCount entries would not compile, but fewer would leave the
// trailing entries default-constructed.
std::array<LayoutDef, kLayoutKindCount> buildTable() {
  // The Title Only and Blank entries each carry one slot marked free, with an empty type and name,
  // so their content is placed freely inside the rect. Blank has no title at all, so title()
  // returns nullptr for it.
  return {{
      {LayoutKind::Title,
       "title",
       "Title Slide",
       {{"ctrTitle", -1, {1524000, 1122363, 9144000, 2387600}, true, "Title 1", "", " anchor=\"b\"", kBigTitle, false},
        {"subTitle", 1, {1524000, 3602038, 9144000, 1655762}, true, "Subtitle 2", "", "", kCentredNoBullet, true}}},
      {LayoutKind::TitleContent,
       "obj",
       "Title and Content",
       {title(), {"", 1, kMasterBody, false, "Content Placeholder 2", "", "", "", true}}},
      {LayoutKind::SectionHeader,
       "secHead",
       "Section Header",
       {title({831850, 1709738, 10515600, 2852737}, true, " anchor=\"b\"", kSectionTitle),
        {"body", 1, {831850, 4589463, 10515600, 1500187}, true, "Text Placeholder 2", "", "", kSectionText, true}}},
      {LayoutKind::TwoContent,
       "twoObj",
       "Two Content",
       {title(),
        {"", 1, {838200, 1825625, 5181600, 4351338}, true, "Content Placeholder 2", " sz=\"half\"", "", "", true},
        {"", 2, {6172200, 1825625, 5181600, 4351338}, true, "Content Placeholder 3", " sz=\"half\"", "", "", true}}},
      {LayoutKind::TitleOnly,
       "titleOnly",
       "Title Only",
       {title(), {"", -1, kMasterBody, false, "", "", "", "", true, true}}},
      {LayoutKind::Blank,
       "blank",
       "Blank",
       {{"", -1, {609600, 457200, 10972800, 5791200}, false, "", "", "", "", true, true}}},
      {LayoutKind::Comparison,
       "twoTxTwoObj",
       "Comparison",
       {title({839788, 365125, 10515600, 1325563}, true),
        {"body",
         1,
         {839788, 1681163, 5157787, 823912},
         true,
         "Text Placeholder 2",
         "",
         " anchor=\"b\"",
         kColumnHeader,
         true},
        {"", 2, {839788, 2505075, 5157787, 3684588}, true, "Content Placeholder 3", " sz=\"half\"", "", "", true},
        {"body",
         3,
         {6172200, 1681163, 5183188, 823912},
         true,
         "Text Placeholder 4",
         " sz=\"quarter\"",
         " anchor=\"b\"",
         kColumnHeader,
         true},
        {"", 4, {6172200, 2505075, 5183188, 3684588}, true, "Content Placeholder 5", " sz=\"quarter\"", "", "", true}}},
      {LayoutKind::ContentCaption,
       "objTx",
       "Content with Caption",
       {title(kCaptionTitleBox, true, " anchor=\"b\"", kCaptionTitle),
        {"", 1, kCaptionMainBox, true, "Content Placeholder 2", "", "",
         "<a:lvl1pPr><a:defRPr sz=\"3200\"/></a:lvl1pPr>", true},
        {"body", 2, kCaptionTextBox, true, "Text Placeholder 3", " sz=\"half\"", "", kCaption, true}}},
      {LayoutKind::PictureCaption,
       "picTx",
       "Picture with Caption",
       {title(kCaptionTitleBox, true, " anchor=\"b\"", kCaptionTitle),
        {"pic", 1, kCaptionMainBox, true, "Picture Placeholder 2", "", "", kNoBullet, true},
        {"body", 2, kCaptionTextBox, true, "Text Placeholder 3", " sz=\"half\"", "", kCaption, true}}},
      {LayoutKind::VerticalText,
       "vertTx",
       "Title and Vertical Text",
       {title(),
        {"body", 1, kMasterBody, false, "Vertical Text Placeholder 2", " orient=\"vert\"", " vert=\"eaVert\"", "",
         true}}},
      {LayoutKind::VerticalTitleText,
       "vertTitleAndTx",
       "Vertical Title and Text",
       {{"title",
         -1,
         {8724900, 365125, 2628900, 5811838},
         true,
         "Vertical Title 1",
         " orient=\"vert\"",
         " vert=\"eaVert\"",
         "",
         false},
        {"body",
         1,
         {838200, 365125, 7734300, 5811838},
         true,
         "Vertical Text Placeholder 2",
         " orient=\"vert\"",
         " vert=\"eaVert\"",
         "",
         true}}},
  }};
}

}  // namespace

// The function-local static is initialised once on the first call, and that initialisation is
// thread-safe. The index is the enum's underlying value; for example, SectionHeader is 2.
const LayoutDef& layoutDef(LayoutKind kind) {
  static const auto table = buildTable();
  return table[static_cast<size_t>(kind)];
}

}  // namespace orvanta::deckgen
