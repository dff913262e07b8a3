/*
 * Keeps the exercise's wording in one place and tests a person's words for phrases about
 * self-harm. Each list is a local static, built at its first call and then handed out by const
 * reference, so callers share one copy for the life of the program. The steps pick lies and verses
 * by index and check feelings and moves by exact text, so the order and spelling here matter to
 * them. The test brings the text to one plain form first and then searches it for each phrase in
 * turn.
 */
#include "Home/CycleContent.h"

namespace steward::CycleContent {

namespace {

// Lower case; the apostrophe is U+0027.
const QStringList& selfHarm() {
    // Every phrase must be written as text looks once mentionsSelfHarm() has prepared it: lower
    // case, straight apostrophes, one space between words. A phrase in any other form would never
    // match. Hyphens and missing apostrophes are not evened out, which is why "self harm",
    // "self-harm" and "selfharm" each have an entry, as do "don't want to live" and "dont want to
    // live".
    static const QStringList phrases = {
        QStringLiteral("suicide"),
        QStringLiteral("suicidal"),
        QStringLiteral("kill myself"),
        QStringLiteral("killing myself"),
        QStringLiteral("end my life"),
        QStringLiteral("ending my life"),
        QStringLiteral("end it all"),
        QStringLiteral("take my life"),
        QStringLiteral("take my own life"),
        QStringLiteral("want to die"),
        QStringLiteral("wanna die"),
        QStringLiteral("wish i was dead"),
        QStringLiteral("wish i were dead"),
        QStringLiteral("better off dead"),
        QStringLiteral("better off without me"),
        QStringLiteral("don't want to live"),
        QStringLiteral("dont want to live"),
        QStringLiteral("no reason to live"),
        QStringLiteral("not worth living"),
        QStringLiteral("hurt myself"),
        QStringLiteral("hurting myself"),
        QStringLiteral("harm myself"),
        QStringLiteral("harming myself"),
        QStringLiteral("self harm"),
        QStringLiteral("self-harm"),
        QStringLiteral("selfharm"),
        QStringLiteral("cut myself"),
        QStringLiteral("cutting myself"),
        QStringLiteral("overdose"),
        QStringLiteral("hang myself"),
        QStringLiteral("not be here anymore"),
    };
    return phrases;
}

} // namespace

// NameAndBreathePresenter::chips() adds "Something else" after these, and choose() accepts only a
// string equal to one of the chips.
const QStringList& feelings() {
    static const QStringList list = {
        QStringLiteral("Angry"),    QStringLiteral("Bored"),   QStringLiteral("Lonely"),
        QStringLiteral("Stressed"), QStringLiteral("Ashamed"), QStringLiteral("Tired"),
    };
    return list;
}

// World English Bible (public domain).
const QList<Verse>& verses() {
    // TruthStepPresenter keeps a verse as an index into this list, so the list must not be empty.
    // The curly quotes and punctuation need not be typed: the typed text is compared by letters
    // and numbers alone.
    static const QList<Verse> list = {
        {QStringLiteral("1 Corinthians 10:13"),
         QStringLiteral("No temptation has taken you except what is common to man. God is "
                        "faithful, who will not allow you to be tempted above what you are able, "
                        "but will with the temptation also make the way of escape, that you may "
                        "be able to endure it.")},
        {QStringLiteral("Psalm 46:1"),
         QStringLiteral("God is our refuge and strength, a very present help in trouble.")},
        {QStringLiteral("Psalm 34:18"),
         QStringLiteral("Yahweh is near to those who have a broken heart, and saves those who "
                        "have a crushed spirit.")},
        {QStringLiteral("2 Corinthians 12:9"),
         QStringLiteral("He has said to me, \u201CMy grace is sufficient for you, for my power is "
                        "made perfect in weakness.\u201D")},
        {QStringLiteral("Lamentations 3:22-23"),
         QStringLiteral("It is because of Yahweh\u2019s loving kindnesses that we are not "
                        "consumed, because his compassion doesn\u2019t fail. They are new every "
                        "morning. Great is your faithfulness.")},
        {QStringLiteral("Matthew 11:28"),
         QStringLiteral("Come to me, all you who labor and are heavily burdened, and I will give "
                        "you rest.")},
        {QStringLiteral("Philippians 4:7"),
         QStringLiteral("And the peace of God, which surpasses all understanding, will guard "
                        "your hearts and your thoughts in Christ Jesus.")},
        {QStringLiteral("Psalm 40:2"),
         QStringLiteral("He brought me up also out of a horrible pit, out of the miry clay. He "
                        "set my feet on a rock, and gave me a firm place to stand.")},
    };
    return list;
}

// Pairs each lie with its answer, so one index finds both sides of a card. The list must keep at
// least one entry, since anotherLie() takes a remainder by its size.
const QList<Lie>& lies() {
    static const QList<Lie> list = {
        {QStringLiteral("One time won\u2019t matter."),
         QStringLiteral("Every time you hold on, the pull gets quieter. This time matters.")},
        {QStringLiteral("This feeling will never pass."),
         QStringLiteral("Urges rise, peak and fade, often within minutes. This one will too.")},
        {QStringLiteral("Nobody would understand."),
         QStringLiteral("The people in your circle chose to stand with you. They\u2019d rather "
                        "hear from you.")},
        {QStringLiteral("You\u2019ve gone too far to come back."),
         QStringLiteral("You\u2019re here, choosing something different right now. That is "
                        "coming back.")},
        {QStringLiteral("You deserve to let this out."),
         QStringLiteral("You deserve real rest, not something that leaves you emptier.")},
        {QStringLiteral("Something is wrong with you."),
         QStringLiteral("You\u2019re a person under pressure, not a problem to fix. Struggling "
                        "isn\u2019t failing.")},
        {QStringLiteral("There\u2019s no way out but through it."),
         QStringLiteral("There is a way out, and you\u2019re taking it right now.")},
    };
    return list;
}

// MoveStepPresenter::choose() looks a move up here by its whole text and ignores anything else.
const QStringList& moves() {
    static const QStringList list = {
        QStringLiteral("Stand up and stretch"),
        QStringLiteral("Splash cold water on your face"),
        QStringLiteral("Step outside for one minute"),
        QStringLiteral("Take five slow breaths by a window"),
    };
    return list;
}

// The position is the step's number, from 0 for naming the feeling to 3 for reaching out.
const QStringList& stepNames() {
    static const QStringList list = {
        QStringLiteral("Name it"),
        QStringLiteral("Truth"),
        QStringLiteral("Move"),
        QStringLiteral("Reach out"),
    };
    return list;
}

bool mentionsSelfHarm(const QString& text) {
    QString normal = text.toLower();
    normal.replace(QChar(0x2019), QLatin1Char('\'')).replace(QChar(0x2018), QLatin1Char('\''));
    // simplified() splits at every Unicode white-space character.
    normal = normal.simplified();
    for (const QString& phrase : selfHarm()) {
        // A phrase inside a longer word counts too: "overdosed" matches "overdose". The first hit
        // settles the answer, so the order of the phrases has no effect on it.
        if (normal.contains(phrase)) {
            return true;
        }
    }
    return false;
}

} // namespace steward::CycleContent
