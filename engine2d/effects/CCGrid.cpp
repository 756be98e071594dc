#include "effects/CCGrid.h"

namespace engine2d {

void CCGridBase::beforeDraw() {}

void CCGridBase::afterDraw(CCNode* target)
{
    (void)target;
}

} // namespace engine2d
