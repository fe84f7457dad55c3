// Keeps the engine library non-empty until its first unit lands; delete then.
