// The program's start and end: the main window's load with the whole start-up, the ASCOM
// test, the empty delay fields, and the orderly shut-down that the main window's unload
// starts.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include "common/ProgramServices.h"
#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "devices/camera/ProgramWindows.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/ascom/Telescope.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/CameraProgramWindows.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/Utilities.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmMainSite.h"
#include "polaralign/frmPopupMsg.h"
#include "polaralign/frmTelescope.h"
#include "polaralign/modComponentsCamera.h"
#include "polaralign/modComponentsTelescope.h"

namespace brindlecourt {

bool boolStartUpOnLoad = false;

namespace {
const QString kCrLf = "\r\n";
constexpr const char* kLogFolderName = "Message Logs";
constexpr const char* kScopeSimProgId = "ScopeSim.Telescope";
// How long the telescope notice may stay up; the start-up closes it.
constexpr double kTelescopeNoticeSeconds = 1000;
constexpr int kEndWithoutPlatform = 1;

// ---- Stored values: one that does not convert is logged and the default used ----

void LogReplaced(const QString& name, const QString& stored, const QString& fallback) {
    AddToLog("Setting " + name + " \"" + stored + "\" is not valid; using " + fallback);
}

double NumberOf(const QString& name, const QString& stored, double fallback) {
    double value = 0;
    if (ReadStoredNumber(stored.trimmed(), value)) return value;
    LogReplaced(name, stored, StoredNumberText(fallback));
    return fallback;
}

bool BooleanOf(const QString& name, const QString& stored, bool fallback) {
    try {
        return vb::CBoolText(stored.trimmed().toStdString());
    } catch (const vb::VbError&) {
        LogReplaced(name, stored, fallback ? "True" : "False");
        return fallback;
    }
}

double NumberSetting(const SettingKey& key) {
    const QString stored =
        key.section == QString(kSectionMain) ? GetMainSetting(key) : GetRegSetting(key);
    return NumberOf(key.name, stored, vb::Val(key.defaultValue));
}

bool BooleanSetting(const SettingKey& key) {
    const QString stored =
        key.section == QString(kSectionMain) ? GetMainSetting(key) : GetRegSetting(key);
    return BooleanOf(key.name, stored, vb::CBoolText(key.defaultValue));
}

// A check box's stored value, 0 or 1.
int CheckSetting(const SettingKey& key) {
    return NumberSetting(key) != 0 ? vb::vbChecked : vb::vbUnchecked;
}

// The two default folders, in the documents folder of the user's home.
QString DefaultLogFolder() {
    return JoinPath(DefaultImageFolder(), kLogFolderName);
}

QString UsableFolder(const QString& folder) {
    return TestFolderWritable(folder) ? folder : QString();
}

// Sets the folder, created when it cannot be written yet, and stores it.
void SetDefaultFolder(QString& folder, const QString& value, const SettingKey& key) {
    folder = value;
    if (!TestFolderWritable(folder)) CreateFolderPath(folder);
    SaveRegSetting(key, folder);
}
}  // namespace

QString GetWindowsVersion(const QString& osReleasePath) {
    QFile file(osReleasePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return "Error";
    QString name, prettyName;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        const int eq = line.indexOf('=');
        if (eq <= 0) continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        if (line.left(eq) == "PRETTY_NAME") prettyName = value;
        if (line.left(eq) == "NAME") name = value;
    }
    QString version = prettyName.isEmpty() ? name : prettyName;
    if (version.isEmpty()) return "Error";
    // The folders of one old system were told apart by this word; none of this system's are.
    version.remove("vista", Qt::CaseInsensitive);
    return version.simplified();
}

QString GetWindowsVersion() {
    return QFile::exists("/etc/os-release") ? GetWindowsVersion("/etc/os-release")
                                            : GetWindowsVersion("/usr/lib/os-release");
}

bool frmMain::ASCOMPlatformIsInstalled() {
    bool installed = true;
    strTelescopeProgID = GetMainSetting(keys::MyTelescopeID.name, "");
    if (strTelescopeProgID.isEmpty()) {
        try {
            vb::CreateObject<ascom::ITelescope>(kScopeSimProgId);
        } catch (const vb::VbError&) {
            installed = false;
        }
    }
    strTelescopeProgID.clear();
    return installed;
}

bool frmMain::MaxImIsInstalled() {
    try {
        vb::CreateObject<camera::IMaxImApplication>(camera::kMaxImApplicationProgId);
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

void frmMain::FillEmptyDelayFields() {
    if (txtDelayAfterSlew->Text().isEmpty()) txtDelayAfterSlew->SetText("0");
    if (txtContinuousExposeDelay->Text().isEmpty()) txtContinuousExposeDelay->SetText("0");
    if (txtContinuousExposeInterval->Text().isEmpty()) txtContinuousExposeInterval->SetText("1");
    if (txtPostExpDelay->Text().isEmpty()) txtPostExpDelay->SetText("0");
}

void frmMain::Form_Load() {
    if (!boolStartUpOnLoad) return;  // the window alone, as tests of its parts want it
    boolLoading = true;
    StartUp();
    boolLoading = false;
}

void frmMain::StartUp() {
    // 1. Without the ASCOM platform nothing can run.
    if (!ASCOMPlatformIsInstalled()) {
        strMessage = "The ASCOM Platform is not" + kCrLf + "installed on this computer!!" + kCrLf +
                     kCrLf + "Please see the README's section" + kCrLf +
                     "\"The simulated observatory\"";
        vb::MsgBox(strMessage, vb::vbOKOnly, windowTitle());
        EndProgramAtOnce(kEndWithoutPlatform);
        return;
    }

    // 2 to 4. The operating system and the folders.
    const QString version = GetWindowsVersion();
    QString logFolder = UsableFolder(GetRegSetting(keys::LogPath));
    QString imageFolder = UsableFolder(GetRegSetting(keys::ImagePath));
    if (logFolder.isEmpty() || imageFolder.isEmpty()) {
        SetDefaultFolder(logFolder, DefaultLogFolder(), keys::LogPath);
        SetDefaultFolder(imageFolder, DefaultImageFolder(), keys::ImagePath);
    }
    // Before the log file is open: these lines reach only the log window.
    AddToLog("OS: " + version);
    AddToLog("Log folder: " + logFolder);

    // 5. The log.
    txtLogPath->SetText(logFolder);
    txtImagePath->SetText(imageFolder);
    OpenLogFile(logFolder);
    vb::Form<frmLog>().Show();
    AddToLog(QString("Brindlecourt Version ") + BRINDLECOURT_VERSION);

    // 6. The spiral search's declination steps (0, 1, -1, 2, -2, ...) come with the window.

    // 7. The plate-solve method.
    const QString method = GetRegSetting(keys::PlateSolveMethod);
    if (!method.isEmpty()) {
        const int index = static_cast<int>(NumberOf(keys::PlateSolveMethod.name, method, 0));
        try {
            optPlateSolveMethod[index]->SetValue(true);
        } catch (const vb::VbError&) {
            LogReplaced(keys::PlateSolveMethod.name, method, "0");
            optPlateSolveMethod[0]->SetValue(true);
        }
    } else {
        framePP->setVisible(false);
        frameTheSky->setVisible(false);
    }

    // 8, 9. The fields from the settings, in order.
    strDecimalSeparator = GetDecimalSeparator();
    const std::pair<vb::VbTextBox*, SettingKey> solveFields[] = {
        {txtSolveMinSiz, keys::MinSize},
        {txtSolveMinBrt, keys::MinBrt},
        {txtSolveMinSig, keys::MinSig},
        {txtSolveFilter, keys::Filter},
        {txtMaxSolveStars, keys::MaxSolveStars},
        {txtSolveScaleH, keys::ScaleH},
        {txtSolveScaleV, keys::ScaleV},
        {txtSolveMaxRes, keys::MaxRes},
        {txtSolveMinStars, keys::MinStars},
        {txtCatExp, keys::CatExp},
        {txtCatMaxMag, keys::MaxMag},
        {txtCatPath, keys::CatPath},
        {txtExposeInterval, keys::ExposeInterval},
        {txtDeltaRA, keys::DeltaRA},
        {txtDelayAfterSlew, keys::DelayAfterSlew},
        {txtTheSkyScreenFOV, keys::TheSkyScreenFOV},
        {txtTheSkyImageScale, keys::TheSkyImageScale}};
    for (const auto& [field, key] : solveFields) field->SetText(GetRegSetting(key));
    chkExposeContinuousEnable->SetValue(CheckSetting(keys::ExposeContinuousEnable));
    txtContinuousExposeDelay->SetText(GetRegSetting(keys::ContinuousExposeDelay));
    txtContinuousExposeInterval->SetText(GetRegSetting(keys::ContinuousExposeInterval));
    txtPostExpDelay->SetText(GetRegSetting(keys::PostExpDelay));
    chkCrossHairEnable->SetValue(CheckSetting(keys::CrossHairEnable));
    cmbCrossHairWidth->SetText(GetRegSetting(keys::CrossHairWidth));
    chkUseCCDSoftSubFrame->SetValue(CheckSetting(keys::UseCCDSoftSubFrame));
    txtImagePath->SetText(GetRegSetting(keys::ImagePath, imageFolder));
    chkSaveImages->SetValue(CheckSetting(keys::SaveImages));

    // 10. The catalog.
    if (LoadComboCat) LoadComboCat();
    intCatalog = static_cast<int16_t>(NumberSetting(keys::ppCatalog));
    if (getCatName) getCatName();
    txtCatPath->SetText(
        GetRegSetting(kSectionSolve, CatalogPathKeyName(intCatalog), keys::kCatalogPathDefault));

    // 11 to 13. The spiral search, the image link, the slew direction.
    chkSpiralSearch->SetValue(BooleanSetting(keys::SpiralSearch) ? vb::vbChecked : vb::vbUnchecked);
    if (GetRegSetting(keys::PlateSolveThroughCCDSoft) == "True") {
        optImageLinkCCDSoft->SetValue(true);
        optImageLinkTheSky->SetValue(false);
    } else {
        optImageLinkCCDSoft->SetValue(false);
        optImageLinkTheSky->SetValue(true);
    }
    txtTheSkyImageScale->SetText(GetRegSetting(keys::TheSkyImageScale));
    boolSlewEast = BooleanSetting(keys::SlewEast);
    if (boolSlewEast)
        optSlewEast->SetValue(true);
    else
        optSlewWest->SetValue(true);

    // 14. The window's place.
    lngMainTop = static_cast<int32_t>(NumberSetting(keys::MainTop));
    lngMainLeft = static_cast<int32_t>(NumberSetting(keys::MainLeft));
    KeepFormOnScreen(*this, lngMainTop, lngMainLeft);
    vb::Form<frmLog>().KeepClearOfMainWindow();
    SaveMainSetting(keys::MainHeight.name, static_cast<double>(Height()));
    SaveMainSetting(keys::MainScaleHeight.name, static_cast<double>(ScaleHeight()));

    // 15. The utility object.
    try {
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
    } catch (const vb::VbError& e) {
        AddToLog(QString::fromStdString(vb::ErrorReportText(e, "frmMain Form_Load")));
    }

    // 16. The camera program: one that is open already is the one to use.
    int16_t count = 0;
    const bool ccdsoftOpen = ::FindOpenWindowTitle("CCDSoft", count, true, false);
    const bool maximOpen = ::FindOpenWindowTitle("MaxIm DL", count, true, false);
    if (maximOpen != ccdsoftOpen)
        SaveRegSetting(keys::ImagingSoftware, maximOpen ? kImagingMaxIm : kImagingCCDSoft);
    GetImagingSW();
    const QString software = GetRegSetting(keys::ImagingSoftware);
    if (software == kImagingCCDSoft) SelectOption(optImagingSoftware[0]);
    if (software == kImagingMaxIm) SelectOption(optImagingSoftware[1]);

    // 17. The telescope.
    strTelescopeProgID = GetMainSetting(keys::MyTelescopeID);
    strMessage = "Loading ASCOM Telescope" + kCrLf + "Please Wait";
    ShowPopupMessage(strMessage, kTelescopeNoticeSeconds);
    LoadTelescope();
    if (vb::VbForm* popup = vb::Forms::Find("frmPopupMsg"); popup && popup->IsLoaded())
        popup->Unload();
    auto& telescopeWindow = vb::Form<frmTelescope>();
    telescopeWindow.Show();
    if (!TelescopeIsConnected()) WaitForTelescopeConnection();
    if (TelescopeIsConnected()) telescopeWindow.Hide();

    // 18, 19. The site.
    chkUseTelescopeLocation->SetValue(
        SettingToCheckValue(BooleanOf(keys::UseTelescopeSiteLocation.name,
                                      GetMainSetting(keys::UseTelescopeSiteLocation), true)));
    if (!CheckSite()) {
        const QString error = "Error in observer site!" + kCrLf + "Please check Setup Tab";
        txtInstructions->SetText(error);
        AddToLog(error);
        txtInstructions->setEnabled(false);
    } else {
        // 20, 21.
        AddToLog(
            "Telescope Site: Latitude = " +
            QString::fromStdString(vb::Format(SiteLatitude().value, "0.0000")) +
            ", Longitude = " + QString::fromStdString(vb::Format(SiteLongitude().value, "0.0000")));
        ShowStartingInstructions();
    }

    // 22, 23. These window steps run with or without a site: only the run needs one.
    mnuSetOnTop->SetChecked(BooleanSetting(keys::frmMainOnTop));
    SetMainOnTop();
    FillEmptyDelayFields();
    SSTab1->setCurrentIndex(kPolarAlignTab);
}

void frmMain::Form_Unload(int& cancel) {
    (void)cancel;
    // The window alone (without the start-up, as tests of its parts load it) just goes.
    if (boolStartUpOnLoad) UnloadThisApplication();
}

void frmMain::UnloadThisApplication() {
    if (boolAppClosing) return;
    boolAppClosing = true;
    try {
        if (strImagingSoftware == kImagingCCDSoft && objCCDSoftCamera) objCCDSoftCamera->Abort();
    } catch (const vb::VbError&) {
        // no exposure to abort
    }
    boolStopRequested = true;
    vb::DoEvents();
    SaveMainSetting(keys::MainTop.name, static_cast<double>(Top()));
    SaveMainSetting(keys::MainLeft.name, static_cast<double>(Left()));
    SaveSettingsToRegistry();
    try {
        ::camDisableAutoShutdown(true);
        AbortTelescopeSlew();
        DisconnectTelescope();
    } catch (const vb::VbError& e) {
        AddToLog(QString::fromStdString(vb::ErrorReportText(e, "frmMain UnloadThisApplication")));
    }
    // From here on nothing may stop the end.
    try {
        UnloadAll();
        AppQuit();
        if (IsLoaded()) Unload();
        vb::DoEvents();
    } catch (const vb::VbError&) {
    }
    QCoreApplication::quit();
}

void frmMain::SaveSettingsToRegistry() {
    auto check = [](const vb::VbCheckBox* box) {
        return box->Value() == vb::vbChecked ? "1" : "0";
    };
    const std::pair<vb::VbTextBox*, SettingKey> solveFields[] = {
        {txtSolveMinSiz, keys::MinSize},
        {txtSolveMinBrt, keys::MinBrt},
        {txtSolveMinSig, keys::MinSig},
        {txtSolveFilter, keys::Filter},
        {txtSolveScaleH, keys::ScaleH},
        {txtSolveScaleV, keys::ScaleV},
        {txtSolveMaxRes, keys::MaxRes},
        {txtSolveMinStars, keys::MinStars},
        {txtCatExp, keys::CatExp},
        {txtCatMaxMag, keys::MaxMag},
        {txtMaxSolveStars, keys::MaxSolveStars},
        {txtCatPath, keys::CatPath},
        {txtExposeInterval, keys::ExposeInterval}};
    for (const auto& [field, key] : solveFields) SaveRegSetting(key, field->Text());
    SaveRegSetting(keys::UseCCDSoftSubFrame, check(chkUseCCDSoftSubFrame));
    SaveRegSetting(keys::PlateSolveMethod, optPlateSolveMethod[0]->Value() ? "0" : "1");
    SaveRegSetting(keys::TheSkyImageScale, txtTheSkyImageScale->Text());
    SaveRegSetting(keys::TheSkyScreenFOV, txtTheSkyScreenFOV->Text());
    SaveRegSetting(keys::DelayAfterSlew, txtDelayAfterSlew->Text());
    SaveRegSetting(keys::ppCatalog, QString::number(intCatalog));
    if (setCatpath) setCatpath();
    SaveRegSetting(keys::SpiralSearch,
                   chkSpiralSearch->Value() == vb::vbUnchecked ? "False" : "True");
    SaveRegSetting(keys::CrossHairEnable, check(chkCrossHairEnable));
    SaveRegSetting(keys::CrossHairWidth, cmbCrossHairWidth->Text());
    SaveRegSetting(keys::ExposeContinuousEnable, check(chkExposeContinuousEnable));
    SaveRegSetting(keys::ContinuousExposeDelay, txtContinuousExposeDelay->Text());
    SaveRegSetting(keys::ContinuousExposeInterval, txtContinuousExposeInterval->Text());
    SaveRegSetting(keys::PostExpDelay, txtPostExpDelay->Text());
    SaveRegSetting(keys::ImagePath, txtImagePath->Text());
    SaveRegSetting(keys::SaveImages, check(chkSaveImages));
    SaveRegSetting(keys::ImagingSoftware, optImagingSoftware[0]->Value()   ? kImagingCCDSoft
                                          : optImagingSoftware[1]->Value() ? kImagingMaxIm
                                                                           : "");
}

void frmMain::UnloadAll() {
    static bool unloading = false;
    if (unloading) return;
    unloading = true;
    const std::pair<const char*, const char*> timers[] = {
        {"frmMain", "Timer1"}, {"frmTelescope", "Timer1"}, {"frmPopupMsg", "Timer1"}};
    for (const auto& [form, timer] : timers)
        if (auto* t = vb::FindControl<vb::VbTimer>(vb::Forms::Find(form), timer);
            t && IsFormLoaded(form))
            t->SetEnabled(false);
    vb::DoEvents();
    for (const char* name :
         {"frmCoord", "frmPolarPlot", "frmTelescope", "frmLog", "frmPopupMsg", "frmMain"}) {
        try {
            if (vb::VbForm* f = vb::Forms::Find(name); f && f->IsLoaded()) f->Unload();
        } catch (const vb::VbError&) {
        }
    }
    vb::DoEvents();
    for (vb::VbForm* f : vb::Forms::Loaded()) {
        try {
            f->Unload();
        } catch (const vb::VbError&) {
        }
    }
    unloading = false;
}

void frmMain::AppQuit() {
    objMaxImCamera.reset();
    objCCDSoftCamera.reset();
    objCCDSoftImage.reset();
    objMaxImApplication.reset();
    objTelescopeDriver.reset();
    objAscomUtil.reset();
    objLogFile.reset();
}

}  // namespace brindlecourt
