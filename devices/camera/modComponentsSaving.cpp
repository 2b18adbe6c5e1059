// MaxIm's version, and the saving of the images of the program's runs.

#include <sys/stat.h>

#include <QFile>

#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "devices/camera/CameraLinkDetail.h"
#include "devices/camera/modComponents.h"
#include "platform/vb/Clock.h"
#include "platform/vb/core/VbMath.h"
#include "vcurve/VCurveState.h"

using namespace cameralink;

namespace {
// MaxIm may still be downloading when asked to save: it gets this long, once.
constexpr double kSaveWaitSeconds = 10;
constexpr const char* kSavedImageExtension = ".fts";

// What a file is before a save: a save succeeded only when the file is there and is not
// this one (another file, or the same one written again).
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
};
FileStamp StampOf(const QString& path) {
    struct stat st {};
    FileStamp f;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return f;
    f.exists = true, f.device = st.st_dev, f.inode = st.st_ino, f.size = st.st_size;
    f.modified = st.st_mtim;
    return f;
}
bool WrittenSince(const QString& path, const FileStamp& before) {
    const FileStamp now = StampOf(path);
    if (!now.exists) return false;
    return !before.exists || now.device != before.device || now.inode != before.inode ||
           now.size != before.size || now.modified.tv_sec != before.modified.tv_sec ||
           now.modified.tv_nsec != before.modified.tv_nsec;
}

// The image folder, the kind, the date and the time; a name taken already (two images in
// one second) gets "_2", "_3", ... so that no image replaces another.
QString SavedImageName(const QString& kind) {
    const QString date = vb::Clock::Instance().Now().toString("yyyyMMdd");
    const QString time = vb::Clock::Instance().Now().toString("HHmmss");
    const QString base = JoinPath(strImagePath, kind + date + "_" + time);
    QString name = base + kSavedImageExtension;
    for (int n = 2; FileExists(name); ++n)
        name = base + "_" + QString::number(n) + kSavedImageExtension;
    return name;
}

bool MenuChecked(const char* name) {
    const auto* menu = MainWindowControl<vb::VbMenu>(name);
    return menu && menu->Checked();
}

// False when CCDSoft could not save the image.
bool SaveCurrentImage(const QString& path) {
    switch (ActiveCameraProgram()) {
        case CameraProgram::MaxIm:
            MaxImCamera().SaveImage(path.toStdString());
            return true;
        case CameraProgram::CCDSoft:
            return SaveCCDSoftImage(path);
        default:
            return true;
    }
}

// Runs one step of a save; a failed step is skipped.
template <typename F>
void Step(F f) {
    try {
        f();
    } catch (const vb::VbError&) {
    }
}
}  // namespace

float GetMaxImVersion() {
    try {
        return static_cast<float>(vb::Val(MaxImApplication().Version()));
    } catch (const vb::VbError&) {
        return 0;
    }
}

void SaveImageIfRequested() {
    if (boolAutofocusRunning && MenuChecked("mnuFileSaveImagesAutofocus")) {
        strImageSavePath = SavedImageName("Autofocus");
        if (!SaveCurrentImage(strImageSavePath)) return;
    }
    if (boolVCurveRunImages && MenuChecked("mnuFileSaveImagesVCurve")) {
        strImageSavePath = SavedImageName("VCurve");
        SaveCurrentImage(strImageSavePath);
    }
}

bool SaveCCDSoftImage(const QString& path) {
    switch (ActiveCameraProgram()) {
        case CameraProgram::MaxIm: {
            bool ready = false;
            Step([&ready] { ready = MaxImCamera().ImageReady(); });
            if (!ready) Step([] { WaitSeconds(kSaveWaitSeconds); });
            bool saved = false;
            const FileStamp before = StampOf(path);
            Step([&saved, &path] { saved = MaxImCamera().SaveImage(path.toStdString()); });
            if (saved && WrittenSince(path, before)) return true;
            strErrorMessage = "Could not save image";
            Log(strErrorMessage);
            boolOperationFailed = true;
            return false;
        }
        case CameraProgram::CCDSoft: {
            std::shared_ptr<camera::ICCDSoftImage> image;
            const FileStamp before = StampOf(path);
            Step([&image] {
                image = vb::CreateObject<camera::ICCDSoftImage>(camera::kCCDSoftImage1ProgId);
            });
            if (image) {
                Step([&image] { image->AttachToActiveImager(); });
                Step([&image, &path] { image->SetPath(path.toStdString()); });
                Step([&image] { image->Save(); });
            }
            return WrittenSince(path, before);
        }
        default:
            return false;
    }
}
