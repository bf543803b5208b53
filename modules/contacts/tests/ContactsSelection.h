/*
 * Rebuilds the selection from scratch, finding each name by a scan over the model's rows and
 * adding it to those already selected.
 */
#pragma once
// Selects the contact list's rows by first name, the first one focused.

#include "modules/contacts/ContactsForm.h"
#include "modules/contacts/ContactsList.h"

#include "core/items/Contact.h"

#include <QItemSelectionModel>
#include <QStringList>
#include <gtest/gtest.h>

inline void SelectContactNames(TContactsForm& Form, const QStringList& Names) {
    auto* sel = Form.ContactsVT->selectionModel();
    sel->clearSelection();
    QModelIndex first;
    for (const QString& name : Names) {
        // The scan has no break, so of two contacts sharing a name the lower row wins.
        int row = -1;
        for (int r = 0; r < Form.FContactsModel->NodeCount(); ++r)
            if (Form.FContactsModel->MarkAt(r) == 0 && Form.FContactsModel->ContactAt(r)->GetFieldByID(1) == name)
                row = r;
        // Leaves only this helper; the calling test runs on with the names selected so far.
        ASSERT_GE(row, 0) << name.toStdString();
        const QModelIndex node = Form.FContactsModel->index(row, 0);
        sel->select(node, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!first.isValid()) first = node;
    }
    sel->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}
