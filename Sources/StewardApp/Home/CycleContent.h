#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace steward {

// The exercise's fixed texts, in the order the steps show them, and the one
// test over them. Compiled in; nothing here keeps state.
namespace CycleContent {

struct Verse {
    QString ref;
    QString text;
};

struct Lie {
    QString lie;
    QString truth;
};

const QStringList& feelings();
const QList<Verse>& verses();
const QList<Lie>& lies();
const QStringList& moves();
const QStringList& stepNames();

// True when the text holds one of the self-harm phrases, whatever its case,
// its apostrophes or the white space between its words. Plain substrings,
// no word boundaries: erring towards showing the crisis card.
bool mentionsSelfHarm(const QString& text);

} // namespace CycleContent

} // namespace steward
