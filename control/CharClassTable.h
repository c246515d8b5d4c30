// CharClassTable: character classes for line breaking and word movement.
#pragma once

class CharClassTable {};
