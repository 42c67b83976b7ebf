#include "compare/TddNode.h"

void CopyEntry(const TddItem& item, TddNodeData& row)
{
    row.ndItemTyp = item.ddItemTyp();
    row.ndImageIdx = item.ddImageIdx();
    row.ndDatName = item.ddDatName();
    row.ndDatum = item.ddDatum();
    row.ndDatForm = item.ddDatForm();
    row.ndGroesse = item.ddGroesse();
    row.ndAllPath = item.ddAllPath();
    row.ndRelPath = item.ddRelPath();
    row.ndChecked = item.ddChecked();
    row.ndLoaded = false;
    row.ndFarbcode = item.ddFarbcode();
}
