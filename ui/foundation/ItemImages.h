#pragma once
// The icon set's view of a form's image list: the item model fills image
// lists through this (custom note icons after the built-in ones). Owns
// nothing; the image list must outlive it.

#include "core/items/NoteIcon.h"

class TImageList;

class TImageListItemImages : public TItemImageList {
public:
    explicit TImageListItemImages(TImageList& List) : FList(&List) {}
    int Count() const override;
    void Delete(int Index) override;
    int AddImage(const QImage& Image) override;

private:
    TImageList* FList;
};
