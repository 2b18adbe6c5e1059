// The telescope window's "Site" tab: the observing site in its five settings, the signs kept
// apart from the angles, and the NOVAS site rebuilt after every accepted change.

#include "common/ProgramServices.h"
#include "common/modNovas.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "telescope/frmTelescope.h"

namespace {

// Set while UpdateSiteTab fills the site fields from the settings.
bool boolFillingSiteTab = false;

// Strips only leading spaces, so "  51 28" becomes "51 28" and the stored text is exactly a sign,
// one space and the angle.
QString WithoutLeadingBlanks(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    return text.mid(i);
}

}  // namespace

void frmTelescope::ConnectSiteHandlers() {
    txtSiteLat->OnChange([this] { txtSiteLat_Change(); });
    // A sign field change runs the same rule as its angle field, so flipping N/S or E/W stores the
    // latitude or longitude again.
    txtLatSign->OnChange([this] { txtSiteLat_Change(); });
    txtSiteLong->OnChange([this] { txtSiteLong_Change(); });
    txtLongSign->OnChange([this] { txtSiteLong_Change(); });
    txtSiteHt->OnChange([this] { txtSiteHt_Change(); });
    txtSitePressure->OnChange([this] { txtSitePressure_Change(); });
    txtSiteTemp->OnChange([this] { txtSiteTemp_Change(); });
    txtSiteLat->OnLostFocus([this] { txtSiteLat_LostFocus(); });
    txtSiteLong->OnLostFocus([this] { txtSiteLong_LostFocus(); });
    // Leaving the height or pressure field stores the whole site; temperature is stored only
    // through its change handler.
    txtSiteHt->OnLostFocus([this] { SetSite(); });
    txtSitePressure->OnLostFocus([this] { SetSite(); });
    txtLatSign->OnDblClick([this] { txtLatSign_DblClick(); });
    txtLongSign->OnDblClick([this] { txtLongSign_DblClick(); });
    chkUseTelescopeLocation->OnClick([this] { chkUseTelescopeLocation_Click(); });
}

// ---- Storing ----

void frmTelescope::SetSiteLat() {
    // Stored as a two-character prefix plus the angle: sign "S" and field " 51 28" give "- 51 28".
    // RefreshAngleField reads this back with mid(2) and startsWith('-'), so the prefix must stay
    // two characters. Any sign text but S or s counts as north.
    const QString sign = txtLatSign->Text();
    Services().SaveProfileValue("SiteLatitude", (sign == "S" || sign == "s" ? "- " : "+ ") +
                                                    WithoutLeadingBlanks(txtSiteLat->Text()));
}

void frmTelescope::SetSiteLong() {
    // The same format as the latitude; only W or w is negative, and any other sign text stores "+
    // ".
    const QString sign = txtLongSign->Text();
    Services().SaveProfileValue("SiteLongitude", (sign == "W" || sign == "w" ? "- " : "+ ") +
                                                     WithoutLeadingBlanks(txtSiteLong->Text()));
}

void frmTelescope::StoreHeight() {
    Services().SaveProfileValue("SiteHeight", txtSiteHt->Text());
}

// Stores all five settings whether or not the telescope supplies any of them, then rebuilds the
// NOVAS site once.
void frmTelescope::SetSite() {
    SetSiteLong();
    SetSiteLat();
    Services().SaveProfileValue("SiteHeight", txtSiteHt->Text());
    Services().SaveProfileValue("SitePressure", txtSitePressure->Text());
    Services().SaveProfileValue("SiteTemperature", txtSiteTemp->Text());
    CreateNovasSite(objNovasSite);
}

// ---- Which coordinates the telescope supplies ----

bool frmTelescope::TelescopeSuppliesLatitude() {
    // True only when the box is checked and the driver's read succeeds; each call reads the
    // telescope anew.
    return chkUseTelescopeLocation->Value() == vb::vbChecked &&
           GetTelescopeSiteLatitude() != telescopecore::kFailedReading;
}
bool frmTelescope::TelescopeSuppliesLongitude() {
    return chkUseTelescopeLocation->Value() == vb::vbChecked &&
           GetTelescopeSiteLongitude() != telescopecore::kFailedReading;
}
bool frmTelescope::TelescopeSuppliesHeight() {
    return chkUseTelescopeLocation->Value() == vb::vbChecked &&
           GetTelescopeSiteElevation() != telescopecore::kFailedReading;
}

// ---- Field changes ----

void frmTelescope::SiteChange(bool supplied, void (frmTelescope::*store)()) {
    // A coordinate the telescope supplies is not taken from the field: the telescope's location is
    // saved instead. If that save fails, the NOVAS site is left as it was.
    if (!supplied)
        (this->*store)();
    else if (!SaveTelescopeSiteLocation())
        return;
    CreateNovasSite(objNovasSite);
}

void frmTelescope::txtSiteLat_Change() {
    // Changes made while the form loads, or while UpdateSiteTab fills the fields, store nothing.
    if (!boolLoadFinished || boolFillingSiteTab) return;
    SiteChange(TelescopeSuppliesLatitude(), &frmTelescope::SetSiteLat);
}

void frmTelescope::txtSiteLong_Change() {
    if (!boolLoadFinished || boolFillingSiteTab) return;
    SiteChange(TelescopeSuppliesLongitude(), &frmTelescope::SetSiteLong);
}

void frmTelescope::txtSiteHt_Change() {
    if (!boolLoadFinished || boolFillingSiteTab) return;
    SiteChange(TelescopeSuppliesHeight(), &frmTelescope::StoreHeight);
}

void frmTelescope::txtSitePressure_Change() {
    if (!boolLoadFinished || boolFillingSiteTab) return;
    // Pressure and temperature never come from the telescope, so they are stored straight from the
    // field.
    Services().SaveProfileValue("SitePressure", txtSitePressure->Text());
    CreateNovasSite(objNovasSite);
}

void frmTelescope::txtSiteTemp_Change() {
    if (!boolLoadFinished || boolFillingSiteTab) return;
    Services().SaveProfileValue("SiteTemperature", txtSiteTemp->Text());
    CreateNovasSite(objNovasSite);
}

// ---- Signs ----

void frmTelescope::ExtractSign(vb::VbTextBox* field, vb::VbTextBox* sign, const QString& minus,
                               const QString& plus) {
    // Everything up to and including the minus is dropped, then the same for a plus. "-33 52"
    // becomes "33 52" with sign "S". "+-5" loses "+-" and keeps the minus sign, because no plus is
    // left for the second check.
    if (const int at = field->Text().indexOf('-'); at >= 0) {
        field->SetText(field->Text().mid(at + 1));
        sign->SetText(minus);
    }
    if (const int at = field->Text().indexOf('+'); at >= 0) {
        field->SetText(field->Text().mid(at + 1));
        sign->SetText(plus);
    }
}

void frmTelescope::txtSiteLat_LostFocus() {
    ExtractSign(txtSiteLat, txtLatSign, "S", "N");
    SetSite();
}

void frmTelescope::txtSiteLong_LostFocus() {
    ExtractSign(txtSiteLong, txtLongSign, "W", "E");
    SetSite();
}

void frmTelescope::txtLatSign_DblClick() {
    if (TelescopeSuppliesLatitude()) return;
    // Any text but "N" becomes "N". The toggle is refused while the telescope supplies the
    // latitude.
    txtLatSign->SetText(txtLatSign->Text() == "N" ? "S" : "N");
    SetSite();
}

void frmTelescope::txtLongSign_DblClick() {
    if (TelescopeSuppliesLongitude()) return;
    txtLongSign->SetText(txtLongSign->Text() == "W" ? "E" : "W");
    SetSite();
}

// ---- The tab from the settings ----

void frmTelescope::RefreshAngleField(vb::VbTextBox* field, vb::VbTextBox* sign, const char* setting,
                                     const QString& minus, const QString& plus, bool supplied,
                                     void (frmTelescope::*store)()) {
    // A sign typed into the angle moves to the sign field.
    if (const int at = field->Text().indexOf('-'); at >= 0) {
        // While the telescope supplies the coordinate, the sign field is left alone, but the angle
        // is still stripped and stored.
        if (!supplied) sign->SetText(minus);
        field->SetText(field->Text().mid(at + 1));
        (this->*store)();
    }
    if (const int at = field->Text().indexOf('+'); at >= 0) {
        if (!supplied) sign->SetText(plus);
        field->SetText(field->Text().mid(at + 1));
        (this->*store)();
    }
    // The stored angle without its sign, the caret and selection kept for the typing user.
    const QString stored = Services().GetProfileValue(setting, "");
    // Caret and selection are read before the text is rewritten, because SetText would move them.
    const int selStart =
        field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
    const int selLength = field->hasSelectedText() ? int(field->selectedText().size()) : 0;
    // mid(2) drops the "+ " or "- " prefix written by SetSiteLat or SetSiteLong: "- 51 28" shows
    // as "51 28" with sign "S". An empty setting shows an empty field and the plus sign.
    field->SetText(stored.mid(2));
    field->setCursorPosition(selStart);
    if (selLength > 0) field->setSelection(selStart, selLength);
    sign->SetText(stored.startsWith('-') ? minus : plus);
}

void frmTelescope::UpdateSiteTab() {
    // The fields show the settings: filling them in one by one is no change of the site,
    // which is made once they all show it, and only when one of them changed.
    const vb::VbTextBox* const fields[] = {txtSiteLat, txtLatSign,      txtSiteLong, txtLongSign,
                                           txtSiteHt,  txtSitePressure, txtSiteTemp};
    // The snapshot lets the site be rebuilt once, and only when some field's text actually
    // changed.
    QStringList before;
    for (const vb::VbTextBox* f : fields) before << f->Text();
    boolFillingSiteTab = true;
    try {
        RefreshAngleField(txtSiteLat, txtLatSign, "SiteLatitude", "S", "N",
                          TelescopeSuppliesLatitude(), &frmTelescope::SetSiteLat);
        RefreshAngleField(txtSiteLong, txtLongSign, "SiteLongitude", "W", "E",
                          TelescopeSuppliesLongitude(), &frmTelescope::SetSiteLong);
        txtSiteHt->SetText(Services().GetProfileValue("SiteHeight", ""));
        txtSitePressure->SetText(Services().GetProfileValue("SitePressure", ""));
        txtSiteTemp->SetText(Services().GetProfileValue("SiteTemperature", ""));
    } catch (...) {
        // The flag is cleared before rethrowing; otherwise every later site edit would be ignored.
        boolFillingSiteTab = false;
        throw;
    }
    boolFillingSiteTab = false;
    QStringList after;
    for (const vb::VbTextBox* f : fields) after << f->Text();
    // Before the load finishes, nothing is rebuilt here even when the fields changed.
    if (after != before && boolLoadFinished) CreateNovasSite(objNovasSite);
}

// ---- The telescope's site ----

void frmTelescope::chkUseTelescopeLocation_Click() {
    // With no telescope connected, the click stores nothing.
    if (!TelescopeIsConnected()) return;
    if (chkUseTelescopeLocation->Value() != vb::vbChecked) {
        Services().SaveProfileValue("UseTelescopeSiteLocation", "False");
        return;
    }
    // The telescope's location is saved before the setting becomes "True". The NOVAS site is
    // rebuilt here only when boolNovasAvailable is false.
    if (SaveTelescopeSiteLocation()) {
        Services().SaveProfileValue("UseTelescopeSiteLocation", "True");
        if (!boolNovasAvailable) CreateNovasSite(objNovasSite);
        return;
    }
    // When the telescope's location cannot be saved, the box is cleared and disabled, and the
    // stored setting is not changed.
    chkUseTelescopeLocation->SetValue(vb::vbUnchecked);
    chkUseTelescopeLocation->SetEnabled(false);
}
