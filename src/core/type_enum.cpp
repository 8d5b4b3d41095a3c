/*
 * Turns a TypeEnum value into its name by using the number as an index into a constant array. The
 * array's order is therefore part of the contract: the entry at position n has to be the name of
 * the enumerator with value n. A compile-time check ties the array's length to kTypeEnumCount, and
 * a range check at run time covers values outside it.
 */
#include "core/type_enum.h"

namespace lifeshell {

namespace {
// The numbers inside the names are not the positions: "Commm_tip_04" stands at index 3, directly
// after "Commm_tip_02" at index 2. Inserting or removing an entry shifts all the names after it,
// so the enumerators must be changed at the same place. The spellings are the returned data, so
// correcting one changes what callers receive.
constexpr std::string_view kNames[] = {
    "none", "Commm_tip_01", "Commm_tip_02", "Commm_tip_04", "LoadUI_login_02", "LoadUI_login_01",
    "Commm_tip_05", "Commm_tip_09", "Commm_tip_10", "Common_pwderrortip_03", "LoadUI_zhong_01",
    "AccountUI_jianglidesc_01", "Commm_tip_06", "Commm_tip_07", "Commm_tip_08", "Commm_tip_title",
    "Common_baobaodesc_01", "Common_gender_male", "Common_gender_female", "Guide_tip_01",
    "GiveNameUI_desc_01", "Commm_tip_11", "Commm_tip_12", "Commm_tip_13", "MainUI_cold_01",
    "AccountLoginUI_accounttip_02", "AccountLoginUI_pwdtip_03", "Commm_tip_exists",
    "Common_pwderrortip_01", "FeedBackUI_desc_02", "RoleUI_motto_02", "Commm_tip_14",
    "ChargeUI_title_03", "ChargeUI_desc_03", "ChargeUI_title_04", "ChargeUI_desc_04",
    "ChargeUI_title_05", "ChargeUI_desc_05", "RoleUI_desc_01", "Commm_title_01", "Commm_desc_20",
    "Commm_desc_21", "Commm_desc_24", "Commm_desc_25", "Commm_title_02", "Commm_desc_26",
    "Commm_desc_27", "FamilyMarryUI_desc_01", "FamilyUI_desc_02", "FamilyUI_desc_03",
    "FamilyUI_desc_04", "FamilyUI_desc_05", "jieshou", "jieshou1", "jujue", "jujue1",
    "Commm_tip_21", "MailUI_payroll_01", "MailUI_pension_01", "Commm_tip_22", "MailUI_desc_02",
    "SendMailUI_desc_01", "DivorceNoticeUI_desc_01", "DownDivorceNoticeUI_desc_01",
    "RoleUI_birth_01", "DownDivorceNoticeUI_desc_02", "DownDivorceNoticeUI_desc_03",
    "Commm_title_03", "DivorceNoticeUI_desc_05", "Commm_tip_23", "Common_age_01", "Commm_tip_24",
    "Commm_tip_25", "Commm_tip_26", "MarryPhotoUI_desc_03", "MarryPhotoUI_desc_06",
    "MarryPhotoUI_desc_07", "MarryPhotoUI_desc_04", "MarryPhotoUI_desc_05", "EndLifeingUI_desc_04",
    "EndLifeingUI_desc_02", "EndLifeingUI_desc_01", "EndLifeingUI_desc_03", "EnterHigh2UI_desc_03",
    "EnterHigh2UI_desc_06", "EnterHigh2UI_desc_07", "ReceiveGiftUI_desc_01",
    "FamilyMarryUI_date_01", "LetterUI_desc_01", "EndLifeUI_friendrank_01",
    "EndLifeUI_worldrank_01", "EndLifeUI_desc_06", "EndLifePhotoListUI_desc_01",
    "EnterHighUI_desc_03", "EnterHighUI_desc_02", "EnterHighUI_desc_04", "EnterHighUI_desc_05",
    "EnterHighUI_desc_06", "EnterHighUI_desc_07", "Common_title_01", "EnterHighUI_desc_08",
    "EnterHighUI_desc_09", "EnterHighUI_desc_10", "Commm_tip_27", "Commm_tip_28", "Commm_tip_29",
    "Commm_title_04", "Commm_tip_30", "Commm_tip_31", "Commm_tip_32", "Commm_title_05",
    "Commm_tip_33", "Commm_tip_34", "Commm_title_06", "Commm_tip_error", "MailUI_desc_03",
    "MailUI_desc_04", "MailUI_desc_05", "ChangeFigureUI_desc_01", "Commm_title_07",
    "MainUI_moneytip_01", "MainUI_moneytip_02", "Commm_tip_exit", "Commm_tip_35", "Commm_tip_36",
    "Commm_tip_37", "Commm_tip_38", "Commm_tip_39", "Commm_tip_40", "Commm_tip_42", "Commm_tip_43",
    "Commm_tip_44", "Commm_tip_45", "Commm_tip_46", "Commm_tip_47", "Common_tip_48",
    "Common_tip_49", "Common_tip_50", "Common_tip_51",
};
// Stops the build when a name is added or dropped without the matching count. It compares lengths
// only: two swapped names, or one inserted and another removed, still compile and give wrong
// names.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kTypeEnumCount);
}  // namespace

// The returned view refers to a string literal, so it stays valid for the whole run. Value 0 gives
// the text "none", which differs from the empty view that an out-of-range value gives.
std::string_view TypeEnumName(TypeEnum value) {
  const int index = static_cast<int>(value);
  // Both bounds matter because an enum can hold a number cast from elsewhere: -1 fails the first
  // test and kTypeEnumCount itself the second, the last valid index being kTypeEnumCount - 1. The
  // default view has a null data pointer, so callers should test for empty before using data().
  return index >= 0 && index < kTypeEnumCount ? kNames[index] : std::string_view{};
}

}  // namespace lifeshell
