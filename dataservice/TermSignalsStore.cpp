#include "dataservice/TermSignalsStore.h"

const char* const TermSignalsStore::kAsking = "asking the data service";

TermSignalsStore::TermSignalsStore(QObject* parent) : TermSignalsStore(new SignalsClient, parent) {}

TermSignalsStore::TermSignalsStore(SignalsClient* client, QObject* parent)
    : QObject(parent), client_(client) {
    client_->setParent(this);
    connect(client_, &SignalsClient::answered, this, &TermSignalsStore::take);
    connect(client_, &SignalsClient::failed, this, &TermSignalsStore::note);
}

const TermSignalsData* TermSignalsStore::find(const QString& term) const {
    const auto it = held_.constFind(term);
    return it == held_.cend() ? nullptr : &it.value();
}

QString TermSignalsStore::missingWhy(const QString& term) const {
    if (pending_.contains(term))
        return QString::fromLatin1(kAsking);
    return failures_.value(term, QStringLiteral("not asked for yet"));
}

void TermSignalsStore::want(const QStringList& terms) {
    ask(terms, false);
}

void TermSignalsStore::renew(const QStringList& terms) {
    ask(terms, true);
}

void TermSignalsStore::ask(const QStringList& terms, bool evenHeld) {
    QStringList asked;
    for (const QString& term : terms) {
        // A term the service could not answer for is asked again only on renewal, so that a
        // window showing it never asks in a loop.
        if (term.isEmpty() || pending_.contains(term) ||
            (!evenHeld && (held_.contains(term) || failures_.contains(term))))
            continue;
        pending_.insert(term);
        asked.append(term);
    }
    if (!asked.isEmpty())
        client_->request(asked);
}

void TermSignalsStore::hold(const TermSignalsData& signalsOfTerm) {
    holdAs(signalsOfTerm.term, signalsOfTerm);
}

void TermSignalsStore::holdAs(const QString& term, const TermSignalsData& signalsOfTerm) {
    held_.insert(term, signalsOfTerm);
    failures_.remove(term);
}

// The service answers in the order asked, one entry per term: entries are matched by place,
// so a term the service spells otherwise (its letter case folded) is still found by the
// program's spelling. A list of another length is no answer to these terms, and an entry for
// another term is no answer to its place's term.
void TermSignalsStore::take(const QStringList& asked,
                            const std::vector<TermSignalsData>& signalsOfTerms) {
    if (static_cast<qsizetype>(signalsOfTerms.size()) != asked.size()) {
        note(asked, QStringLiteral("the data service answered for other terms"));
        return;
    }
    for (qsizetype i = 0; i < asked.size(); ++i) {
        const TermSignalsData& answer = signalsOfTerms[static_cast<std::size_t>(i)];
        pending_.remove(asked[i]);
        if (answer.term.compare(asked[i], Qt::CaseInsensitive) == 0)
            holdAs(asked[i], answer);
        else
            failures_.insert(asked[i],
                             QStringLiteral("the data service answered for another term"));
    }
    emit changed(asked);
}

void TermSignalsStore::note(const QStringList& terms, const QString& reason) {
    for (const QString& term : terms) {
        pending_.remove(term);
        failures_.insert(term, reason);
    }
    emit changed(terms);
}
