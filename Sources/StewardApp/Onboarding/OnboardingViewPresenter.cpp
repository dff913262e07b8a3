/*
 * Holds the state of the first-run wizard: the current step, what was typed, the chosen mode and
 * the blocked categories. The moves change the step only from the step they belong to, and the
 * path splits after the mode choice, through an account or a partner password, to meet again at
 * the steward's email. Setters and outside signals lead to publish(), which compares a snapshot
 * with the last one and signals what differs; the step and the two row lists are updated apart
 * from it. At the end installPartner() hands a copy of the choices to an InstallSequence, which
 * can outlive this object.
 */
#include "Onboarding/OnboardingViewPresenter.h"

#include "Onboarding/OnboardingRules.h"
#include "Protection/DeviceName.h"
#include "Support/AssignIfChanged.h"

#include <QStringList>

#include <algorithm>

namespace steward {

namespace {

// The fixed part of a mode card. updateRows() adds what depends on the person's choices, and reads
// the texts as UTF-8.
struct ModeCardText {
    StewardMode mode;
    const char* title;
    const char* summary;
    const char* features[3];
};

// The cards appear in this order. A feature list holds exactly three entries; a shorter one would
// leave a null pointer that updateRows() turns into an empty line.
const ModeCardText kCards[] = {
    {StewardMode::partner,
     "One steward",
     "One trusted person holds the password and hears about changes.",
     {"No accounts to create", "Updates by email", "Dashboard on this computer"}},
    {StewardMode::honorKeeper,
     "Support Circle",
     "A small group shares the updates, with conversation in the app.",
     {"Accounts for you and your circle", "Shared activity and group chat",
      "Mobile notifications (coming soon)"}},
};

} // namespace

OnboardingViewPresenter::OnboardingViewPresenter(QObject* parent)
    : Presenter(parent), form_(new SignInForm(this)),
      modeCards_(new RecordListModel(ModeCardRow::staticMetaObject, this)),
      categoryRows_(new RecordListModel(BlockCategoryRow::staticMetaObject, this)),
      coolingOffHours_(onboarding::kInitialCoolingOffHours) {
    for (BlockCategory c : defaultBlockCategories()) {
        categories_.insert(c);
    }
    // The row models must be filled after the default categories are in the set, or the first rows
    // would show them as off.
    updateRows();
    // The starting values become the baseline before any signal is connected, so the first
    // publish() reports only real changes.
    shown_ = current();
    // These three form values feed the title and the enabled state of the account step's main
    // button.
    for (auto signal :
         {&SignInForm::modeChanged, &SignInForm::emailChanged, &SignInForm::passwordChanged}) {
        connect(form_, signal, this, &OnboardingViewPresenter::publish);
    }
}

OnboardingViewPresenter::~OnboardingViewPresenter() = default;

// Connects the engine and the account store, either of which may be absent, to publish(). The
// button, the error and the busy state are computed from them, so nothing else would tell the view
// when they change.
void OnboardingViewPresenter::follow() {
    if (Engine* engine = this->engine()) {
        for (auto signal : {&Engine::busyChanged, &Engine::lastErrorChanged}) {
            connect(engine, signal, this, &OnboardingViewPresenter::publish);
        }
    }
    if (AccountStore* accounts = this->accounts()) {
        for (auto signal : {&AccountStore::accountChanged, &AccountStore::busyChanged,
                            &AccountStore::sessionCheckedChanged}) {
            connect(accounts, signal, this, &OnboardingViewPresenter::publish);
        }
    }
    // Values that differ merely because the engine or the store is now there are announced at
    // once, without waiting for their first signal.
    publish();
}

// The values are matched to the fields of Shown by position, so a new field has to be added in the
// same place in both. The button's title and enabled state form one pair under one signal.
OnboardingViewPresenter::Shown OnboardingViewPresenter::current() const {
    return Shown{password_,         confirm_,
                 partnerEmail_,     coolingOffHours_,
                 selectedMode_,     partnerPasswordReady(),
                 showsMismatch(),   emailLooksReal(),
                 waitingSentence(), {accountPrimaryTitle(), accountPrimaryEnabled()},
                 installError(),    busy()};
}

void OnboardingViewPresenter::publish() {
    // The snapshot is taken whole before the first signal goes out, so all comparisons in this
    // pass use the same state.
    const Shown now = current();
    emitIfChanged(this, shown_.password, now.password, &OnboardingViewPresenter::passwordChanged);
    emitIfChanged(this, shown_.confirm, now.confirm, &OnboardingViewPresenter::confirmChanged);
    emitIfChanged(this, shown_.partnerEmail, now.partnerEmail,
                  &OnboardingViewPresenter::partnerEmailChanged);
    emitIfChanged(this, shown_.coolingOffHours, now.coolingOffHours,
                  &OnboardingViewPresenter::coolingOffHoursChanged);
    emitIfChanged(this, shown_.selectedMode, now.selectedMode,
                  &OnboardingViewPresenter::selectedModeChanged);
    emitIfChanged(this, shown_.partnerPasswordReady, now.partnerPasswordReady,
                  &OnboardingViewPresenter::partnerPasswordReadyChanged);
    emitIfChanged(this, shown_.showsMismatch, now.showsMismatch,
                  &OnboardingViewPresenter::showsMismatchChanged);
    emitIfChanged(this, shown_.emailLooksReal, now.emailLooksReal,
                  &OnboardingViewPresenter::emailLooksRealChanged);
    emitIfChanged(this, shown_.waitingSentence, now.waitingSentence,
                  &OnboardingViewPresenter::waitingSentenceChanged);
    emitIfChanged(this, shown_.accountPrimary, now.accountPrimary,
                  &OnboardingViewPresenter::accountPrimaryChanged);
    emitIfChanged(this, shown_.installError, now.installError,
                  &OnboardingViewPresenter::installErrorChanged);
    emitIfChanged(this, shown_.busy, now.busy, &OnboardingViewPresenter::busyChanged);
}

// ---- state -------------------------------------------------------------------

QString OnboardingViewPresenter::name(Step step) {
    // There is no default case, which lets the compiler warn when a new step lacks a name. The
    // empty string after the switch covers a value outside the enum.
    switch (step) {
    case Step::Welcome:
        return QStringLiteral("welcome");
    case Step::Terms:
        return QStringLiteral("terms");
    case Step::ChooseMode:
        return QStringLiteral("chooseMode");
    case Step::Account:
        return QStringLiteral("account");
    case Step::Partner:
        return QStringLiteral("partner");
    case Step::PartnerEmail:
        return QStringLiteral("partnerEmail");
    case Step::Settings:
        return QStringLiteral("settings");
    }
    return QString();
}

QString OnboardingViewPresenter::stepName() const {
    return name(step_);
}

void OnboardingViewPresenter::setStep(Step step) {
    // The step is not part of Shown, so it is assigned and announced here directly, and setting
    // the current step again stays silent.
    emitIfChanged(this, step_, step, &OnboardingViewPresenter::stepChanged);
}

void OnboardingViewPresenter::setPassword(const QString& value) {
    if (password_ != value) {
        password_ = value;
        publish();
    }
}

void OnboardingViewPresenter::setConfirm(const QString& value) {
    if (confirm_ != value) {
        confirm_ = value;
        publish();
    }
}

void OnboardingViewPresenter::setPartnerEmail(const QString& value) {
    if (partnerEmail_ != value) {
        partnerEmail_ = value;
        publish();
    }
}

void OnboardingViewPresenter::setCoolingOffHours(int hours) {
    // Clamped before the comparison: 0 becomes 1 and 500 becomes 168, so asking for 500 when the
    // value is already 168 changes nothing.
    hours = std::clamp(hours, onboarding::kMinCoolingOffHours, onboarding::kMaxCoolingOffHours);
    if (coolingOffHours_ != hours) {
        coolingOffHours_ = hours;
        publish();
    }
}

// ---- derived -----------------------------------------------------------------

bool OnboardingViewPresenter::partnerPasswordReady() const {
    return onboarding::partnerPasswordReady(password_, confirm_);
}

bool OnboardingViewPresenter::showsMismatch() const {
    return onboarding::showsMismatch(password_, confirm_);
}

bool OnboardingViewPresenter::emailLooksReal() const {
    return onboarding::emailLooksReal(partnerEmail_);
}

QString OnboardingViewPresenter::waitingSentence() const {
    return onboarding::waitingSentence(coolingOffHours_);
}

QString OnboardingViewPresenter::accountPrimaryTitle() const {
    // A running request comes first, whatever the account or the form says.
    if (accounts() && accounts()->busy()) {
        return QStringLiteral("Working\u2026");
    }
    // An account alone is not enough. Until its session has been checked, the title follows the
    // form, as it does for someone signed out.
    if (accounts() && accounts()->account() && accounts()->sessionChecked()) {
        return QStringLiteral("Continue");
    }
    return form_->mode() == SignInForm::Mode::createAccount
               ? QStringLiteral("Create account & continue")
               : QStringLiteral("Sign in & continue");
}

bool OnboardingViewPresenter::accountPrimaryEnabled() const {
    if (!accounts()) {
        return false;
    }
    // A checked session needs nothing from the form, so empty fields do not block the button.
    // Otherwise the form decides.
    if (accounts()->account() && accounts()->sessionChecked()) {
        return true;
    }
    return form_->canSubmit(*accounts());
}

QString OnboardingViewPresenter::emailTitle() const {
    return remoteSteward() ? QStringLiteral("Who is your steward?")
                           : QStringLiteral("Where do updates go?");
}

QString OnboardingViewPresenter::emailSubtitle() const {
    return remoteSteward()
               ? QStringLiteral("We'll email them an invitation. They confirm it, create an "
                                "account, and set the password that protects your blocking \u2014 "
                                "all from their own phone or computer. They never need to be here.")
               : QStringLiteral("Your steward's email. They get a one-time note to confirm, and "
                                "after that every protection change is sent to them.");
}

QString OnboardingViewPresenter::settingsSubtitle() const {
    return remoteSteward() ? QStringLiteral("You can add individual sites later. Removing "
                                            "anything needs your steward.")
                           : QStringLiteral("You can add individual sites later. Removing "
                                            "anything needs your steward and a waiting period.");
}

QString OnboardingViewPresenter::installTitle() const {
    return remoteSteward() ? QStringLiteral("Start protecting") : QStringLiteral("Install");
}

QString OnboardingViewPresenter::installError() const {
    // Without an engine there is no error to show. The text also covers what InstallSequence
    // reports back to the engine when the enrolment follows a failed installation step.
    return engine() ? engine()->lastErrorText() : QString();
}

bool OnboardingViewPresenter::busy() const {
    return engine() && engine()->busy();
}

// Rebuilds both lists from the current choices. Call it after every change to selectedMode_,
// expandedMode_ or categories_, because publish() does not touch the rows.
void OnboardingViewPresenter::updateRows() {
    QList<ModeCardRow> cards;
    for (const ModeCardText& card : kCards) {
        ModeCardRow row;
        row.mode = rawValue(card.mode);
        row.title = QString::fromUtf8(card.title);
        row.summary = QString::fromUtf8(card.summary);
        for (const char* f : card.features) {
            row.features << QString::fromUtf8(f);
        }
        // Both modes are optional, and an empty one equals no card, so at the start nothing need
        // be selected or open. A card can be selected with its details closed, or open without
        // being selected.
        row.selected = selectedMode_ == card.mode;
        row.expanded = expandedMode_ == card.mode;
        row.detailName = (row.expanded ? QStringLiteral("Hide details for ")
                                       : QStringLiteral("Show details for ")) +
                         row.title;
        cards << row;
    }
    // The raw mode serves as the row's key, so it has to be unique among the cards; the categories
    // below use their raw value in the same way.
    modeCards_->setRecords(cards, [](const ModeCardRow& row) { return row.mode; });

    QList<BlockCategoryRow> categories;
    for (BlockCategory c : allBlockCategories()) {
        BlockCategoryRow row;
        row.category = rawValue(c);
        row.title = title(c);
        row.alwaysOn = c == BlockCategory::adult;
        // The adult row shows as on whatever the set holds, and toggleCategory() refuses to change
        // it.
        row.on = row.alwaysOn || categories_.contains(c);
        row.note = row.alwaysOn ? QStringLiteral("Always on") : QString();
        categories << row;
    }
    categoryRows_->setRecords(categories, [](const BlockCategoryRow& row) { return row.category; });
}

InstallSettings OnboardingViewPresenter::installSettings() const {
    // The set in the list's own order, so the same choice always installs
    // the same way.
    QList<BlockCategory> chosen;
    for (BlockCategory c : allBlockCategories()) {
        // Only the set counts here, not the row's alwaysOn flag: the adult category is installed
        // because it is in the set, from which toggleCategory() never removes it.
        if (categories_.contains(c)) {
            chosen << c;
        }
    }
    return InstallSettings{chosen, coolingOffHours_, true, true};
}

// ---- moves -------------------------------------------------------------------

void OnboardingViewPresenter::getStarted() {
    // Each move first checks the step it belongs to, so a repeated or late press cannot skip a
    // step. A second press here finds Step::Terms and does nothing.
    if (step_ == Step::Welcome) {
        setStep(Step::Terms);
    }
}

void OnboardingViewPresenter::termsBack() {
    if (step_ == Step::Terms) {
        setStep(Step::Welcome);
    }
}

void OnboardingViewPresenter::termsAgreed() {
    if (step_ == Step::Terms) {
        setStep(Step::ChooseMode);
    }
}

void OnboardingViewPresenter::modeBack() {
    if (step_ == Step::ChooseMode) {
        setStep(Step::Terms);
    }
}

void OnboardingViewPresenter::modeNext() {
    // The optional mode is read below, so an empty one has to stop here.
    if (step_ != Step::ChooseMode || !selectedMode_) {
        return;
    }
    // The support circle needs an account and skips the partner password; the other mode sets a
    // password and needs no account.
    setStep(*selectedMode_ == StewardMode::honorKeeper ? Step::Account : Step::Partner);
}

void OnboardingViewPresenter::partnerBack() {
    if (step_ == Step::Partner) {
        setStep(Step::ChooseMode);
    }
}

void OnboardingViewPresenter::partnerNext() {
    // Checked again at the move itself, so the step cannot be left with an empty or unconfirmed
    // password even if the view lets the press through.
    if (step_ == Step::Partner && partnerPasswordReady()) {
        setStep(Step::PartnerEmail);
    }
}

void OnboardingViewPresenter::accountBack() {
    if (step_ == Step::Account) {
        setStep(Step::ChooseMode);
    }
}

void OnboardingViewPresenter::accountPrimary() {
    // accountPrimaryEnabled() is false without an account store, which is why accounts() can be
    // used below without another check.
    if (step_ != Step::Account || !accountPrimaryEnabled()) {
        return;
    }
    // A known account is confirmed before the wizard moves on. If that fails, the same press falls
    // back to what is in the form, so the person need not press again.
    if (accounts()->account()) {
        accounts()->confirmSignedIn(this, [this](bool ok) {
            if (ok) {
                setStep(Step::PartnerEmail);
            } else {
                submitForm();
            }
        });
        return;
    }
    submitForm();
}

void OnboardingViewPresenter::submitForm() {
    // Checked here as well, because this also runs from the confirmation's callback, some time
    // after accountPrimary() made its own check.
    if (!accounts()) {
        return;
    }
    // submit() is given no context object, so the callback guards itself: the wizard may be gone
    // by the time the request ends.
    QPointer<OnboardingViewPresenter> self(this);
    form_->submit(*accounts(), [self] {
        // The callback carries no result. Whether an account now exists is what tells success from
        // failure, and on failure the step stays where it is.
        if (self && self->accounts() && self->accounts()->account()) {
            self->setStep(Step::PartnerEmail);
        }
    });
}

void OnboardingViewPresenter::emailBack() {
    if (step_ == Step::PartnerEmail) {
        // Goes back along the branch that led here, to the account or to the partner password.
        setStep(remoteSteward() ? Step::Account : Step::Partner);
    }
}

void OnboardingViewPresenter::emailContinue() {
    if (step_ == Step::PartnerEmail && emailLooksReal()) {
        setStep(Step::Settings);
    }
}

void OnboardingViewPresenter::settingsBack() {
    if (step_ == Step::Settings) {
        setStep(Step::PartnerEmail);
    }
}

// ---- choices -----------------------------------------------------------------

void OnboardingViewPresenter::select(StewardMode mode) {
    // Only a card both selected and open is left alone. Selecting a chosen card whose details were
    // closed opens them again.
    if (selectedMode_ == mode && expandedMode_ == mode) {
        return;
    }
    selectedMode_ = mode;
    expandedMode_ = mode;
    // The rows carry the selected and open marks, while publish() announces selectedMode and
    // whatever depends on it; a new selection needs both.
    updateRows();
    publish();
}

void OnboardingViewPresenter::toggleDetail(StewardMode mode) {
    // At most one card is open. With the first open, toggling the second closes the first and
    // opens the second; toggling the second again leaves none open. The selection stays as it was.
    expandedMode_ = expandedMode_ == mode ? std::nullopt : std::optional<StewardMode>(mode);
    updateRows();
}

void OnboardingViewPresenter::select(const QString& mode) {
    // A string that is not a known mode is ignored, and the current choice stays.
    if (const auto m = stewardModeFromRaw(mode)) {
        select(*m);
    }
}

void OnboardingViewPresenter::toggleDetail(const QString& mode) {
    if (const auto m = stewardModeFromRaw(mode)) {
        toggleDetail(*m);
    }
}

void OnboardingViewPresenter::toggleCategory(BlockCategory category) {
    if (category == BlockCategory::adult) {
        return;
    }
    // remove() tells whether the category was in the set. If it was, it is now off; if not, it is
    // added.
    if (!categories_.remove(category)) {
        categories_.insert(category);
    }
    // The categories are not part of Shown, so refreshing the rows is enough.
    updateRows();
}

void OnboardingViewPresenter::toggleCategory(const QString& category) {
    if (const auto c = blockCategoryFromRaw(category)) {
        toggleCategory(*c);
    }
}

// ---- install -----------------------------------------------------------------

void OnboardingViewPresenter::installPartner() {
    // The overlay covers the wizard while the engine works, but a second
    // press must never start a second installer behind it.
    if (installing() || !engine() || engine()->busy() || !selectedMode_) {
        return;
    }
    // The plan holds its own copies of the choices, so the sequence does not depend on the wizard
    // staying open.
    InstallSequence::Plan plan{*selectedMode_, installSettings(), password_, partnerEmail_};
    InstallSequence::Labeller labeller;
    // Without settings the labeller stays empty and InstallSequence uses its default. With them,
    // the pointer is captured as it is, so the settings object has to live until the label is
    // made, after the installation.
    if (QSettings* settings = settings_) {
        labeller = [settings](const std::optional<QString>& name) {
            return DeviceName::friendly(name, *settings);
        };
    }
    // Set before start(), because the callback may already run inside it. Setting it afterwards
    // could then leave the flag on for good.
    installing_ = true;
    // The sequence belongs to the engine and can end after this presenter is destroyed, so the
    // callback checks that it still exists.
    QPointer<OnboardingViewPresenter> self(this);
    InstallSequence::start(*engine(), accounts(), std::move(plan), std::move(labeller), [self] {
        if (self) {
            self->installing_ = false;
        }
    });
}

} // namespace steward
