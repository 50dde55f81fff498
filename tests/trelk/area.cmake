# The trelk test programs exercise the quantization bridge and our stand-in
# runtime; they need the runtime, not libjzarn.
set(ZARN_AREA_LIBS trelk_rt)
