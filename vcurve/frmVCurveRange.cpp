// The V-curve window's range control: the six range fields kept consistent by the rules of
// vcurve/core/RangeControl, each write applied to its box at once.

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "platform/vb/Colors.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "vcurve/VCurveFocuser.h"
#include "vcurve/VCurveState.h"
#include "vcurve/core/RangeControl.h"
#include "vcurve/frmVCurve.h"

namespace {

// The wait before the fields are read: keys typed meanwhile reach them first.
constexpr double kRangeSettleSeconds = 1;

// Clears a re-entry guard however the call ends.
class GuardScope {
  public:
    explicit GuardScope(bool& guard) : guard_(guard) { guard_ = true; }
    ~GuardScope() { guard_ = false; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

  private:
    bool& guard_;
};

bool DirectionIn() {
    auto* optIn = vb::FindControl<vb::VbOptionButton>(vb::Forms::Find("frmMain"), "optIn");
    return optIn && optIn->Value();
}

vcurve::TravelSource Travel() {
    return {[] { return VCurveFocuser().GetFocuserMaxTravel(); },
            [] { return VCurveFocuser().GetFocuserMinTravel(); }};
}

}  // namespace

void frmVCurve::UpdatePositionControl() {
    if (boolUpdatingPositionControl) return;
    GuardScope guard(boolUpdatingPositionControl);
    try {
        WaitSeconds(kRangeSettleSeconds);
    } catch (const vb::VbError&) {
        // A wait that cannot be made is skipped like any failing step.
    }
    vb::VbTextBox* boxes[] = {
        txtCenter,    txtHalfWidth, txtInitialFocusPosition, txtFinalFocusPosition,
        txtIncrement, txtNumSteps};
    vcurve::RangeTexts texts;
    for (int i = 0; i < 6; ++i)
        texts.Of(static_cast<vcurve::RangeField>(i)) = boxes[i]->Text().toStdString();
    const vcurve::RangeForm form = optCenterNHalfWidth->Value() ? vcurve::RangeForm::CenterHalfWidth
                                   : optEndPoints->Value()      ? vcurve::RangeForm::EndPoints
                                                                : vcurve::RangeForm::None;
    vcurve::RangeSink sink;
    sink.write = [&](vcurve::RangeField field, const std::string& text) {
        boxes[static_cast<int>(field)]->SetText(QString::fromStdString(text));
    };
    sink.message = [](const std::string& text) {
        if (!boolSuppressVCurveRangeMessages)
            Services().ShowPopupMessage(QString::fromStdString(text), vcurve::kRangeMessageSeconds);
    };
    const vcurve::RangeOutcome outcome =
        vcurve::ApplyRangeRules(texts, form, DirectionIn(), Travel(), sink);
    if (outcome.incomplete) boolOperationFailed = true;
}

void frmVCurve::UpdatePositionControl_temp() {
    txtVCurveAlert->SetVisible(false);
    if (boolUpdatingPositionControlTemp) return;
    GuardScope guard(boolUpdatingPositionControlTemp);
    if (optCenterNHalfWidth->Value() && !txtCenter->Text().isEmpty() &&
        !txtHalfWidth->Text().isEmpty()) {
        const int32_t max = VCurveFocuser().GetFocuserMaxTravel();
        if (vb::Int(vcurve::NumberOfText(txtCenter->Text().toStdString())) > max) {
            txtVCurveAlert->SetText(" Center is greater than Focuser Max Step" +
                                    QString(vb::kCrLf) + " Please reduce to less than " +
                                    QString::fromStdString(vb::Format(max, "0")));
            txtVCurveAlert->SetVisible(true);
            txtCenter->setStyleSheet("color: #FF0000");
            return;
        }
        txtCenter->setStyleSheet("color: #000000");
    }
    // The rest as the range control does it: with the centre within the travel its clamp
    // finds nothing to do.
    const bool held = boolUpdatingPositionControl;
    boolUpdatingPositionControl = false;
    UpdatePositionControl();
    boolUpdatingPositionControl = held;
}
