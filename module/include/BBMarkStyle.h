// How the power-up scan looks for bad-block marks; a scheme asks for one.
#pragma once

enum BB_MARK_STYLE_E {
    BBMARK_DEFAULT = 0,
    BBMARK_PAGECHECK = 1,
    BBMARK_TABLE = 2,
};
