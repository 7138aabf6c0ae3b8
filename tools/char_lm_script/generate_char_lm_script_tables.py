#!/usr/bin/env python3
"""Regenerates src/engine/models/kx_char_lm_traditional_data.cpp and .h.

The character tables that carry text between the traditional dictionary
variant and the learned models (which read and write simplified script).
The two pair tables come from OpenCC's TSCharacters and STCharacters (read
the way tools/chinese_script reads them: the installed .ocd2 files dumped
with opencc_dict, packages opencc and libopencc-data); the ambiguous
characters, the variant pairs and the protected 著 words are fixed lists of
this script.

    scripts/lib installs the packages: source scripts/lib/common.sh;
    kx_ensure_packages opencc libopencc-data
    python3 tools/char_lm_script/generate_char_lm_script_tables.py

Rules the script enforces (it stops when one cannot be met):
- one code unit to one code unit, every key and value in U+3437..U+9FD4;
  no pair maps a character to itself;
- simplified to traditional: the first traditional form of a key, except
  the fixed rows below; no ambiguous character and no character that is one
  of its own traditional forms is a key, so 后 里 干 台 于 万 面 are absent;
- traditional to simplified: the first simplified form of a key, with the
  fixed rows below;
- both tables strictly ascending.
The script prints the counts it wrote; the unit's tests assert them.
Beside the .cpp it writes the header of the same name (the extern
declarations of its tables), which kx_char_lm_traditional.h includes.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "chinese_script"))
from generate_script_tables import opencc_arguments, opencc_rows, read_opencc_tables  # noqa: E402

DEFAULT_OUT = os.path.join(ROOT, "src", "engine", "models", "kx_char_lm_traditional_data.cpp")
LOW, HIGH = 0x3437, 0x9FD4

AMBIGUOUS = (
    "㐹万丑丰了于云亘仆仇价仿伙余佛佣俊修借僵克党冬准凌几凶出划刮制千升卜占卷厂厘只台叶吁合吊同后向周咨咸咽哄"
    "喂噪回困夫夸奸姜娘它家尸局岩岳巨布帘席干幸广庵弦彩征御志念恤愈愿戚扎托扣折抵拐挂挨挽据搜斗旋昆暗曲朱朴杆"
    "杠杯杰松板极柜栗梁欲沈沾泛注涂涌淀游漓熏玩璇症矩确私秋种筑系胄背胜胡腊腌膻致舍芸苔苹范荐蒙蔑虫蚝蜡蝎表谷"
    "跖辟适郁酸采里雕面"
)

VARIANT_PAIRS = (
    "㐹㑶 万萬 丑醜 並併 丰豐 乾干 乾幹 了瞭 于於 云雲 亘亙 仆僕 仇讎 价價 仿彷 伕夫 伙夥 佈布 佔占 余餘 佛彿 佣傭 "
    "侖崙 侷局 係系 係繫 俊儁 俬私 修脩 個箇 倖幸 借藉 傑杰 傢家 僵殭 儘盡 兇凶 克剋 党黨 冑胄 冬鼕 准準 凌淩 几幾 "
    "出齣 划劃 別彆 刮颳 制製 剷鏟 勛勳 勝胜 匯彙 千韆 升昇 卜蔔 卷捲 卹恤 厂廠 厘釐 只祇 只隻 台檯 台臺 台颱 叶葉 "
    "吁籲 合閤 吊弔 同衕 后後 向嚮 向曏 周賙 周週 咨諮 咸鹹 咽嚥 哄鬨 唸念 喂餵 嘆歎 嘗嚐 嘩譁 噁惡 噪譟 噹當 嚙齧 "
    "嚮曏 囌甦 囌蘇 回迴 困睏 團糰 垻壩 塗涂 塤壎 壇罈 夸誇 奸姦 姜薑 娘孃 嫋裊 它牠 寀採 寀采 寧甯 尸屍 岩巖 岳嶽 "
    "崑昆 巨鉅 帘簾 席蓆 干幹 广廣 庵菴 廕蔭 弦絃 彌瀰 彔錄 彩綵 征徵 御禦 復複 復覆 志誌 悽淒 愈癒 愿願 慄栗 慼戚 "
    "慾欲 懞濛 懞矇 懞蒙 扎紮 托託 扣釦 折摺 抵牴 拐柺 挂掛 挨捱 挽輓 捨舍 据據 採采 揹背 搜蒐 擺襬 斗鬥 旋鏇 暗闇 "
    "曆歷 曲麴 朮術 朱硃 朴樸 杆桿 杠槓 杯盃 松鬆 板闆 极極 柜櫃 梁樑 榘矩 檯臺 檯颱 毀燬 毀譭 氾汎 氾泛 汎泛 沈瀋 "
    "沖衝 沾霑 注註 涌湧 淀澱 游遊 滷鹵 漓灕 濛矇 濛蒙 灧灩 煉鍊 煙菸 熏燻 燬譭 獲穫 玩翫 璇璿 甦蘇 症癥 痠酸 發髮 "
    "盪蕩 矇蒙 确確 祇隻 秋鞦 种種 穀谷 筑築 範范 簽籤 系繫 綳繃 緔鞝 緻致 縴纖 羶膻 胡衚 胡鬍 腊臘 腌醃 臟髒 臺颱 "
    "艷豔 芸蕓 苔薹 苹蘋 荐薦 葯藥 蔑衊 虫蟲 蚝蠔 蜡蠟 蝎蠍 衚鬍 表錶 裡里 複覆 襇襉 証證 諡謚 讚贊 賙週 贋贗 跖蹠 "
    "跡蹟 辟闢 适適 郁鬱 鈁鍅 鈅鑰 鈡鍾 鈡鐘 鉆鑽 鉳錇 錼鎿 鍊鏈 鍾鐘 鎌鐮 鎲钂 鐝钁 鑑鑒 閑閒 雕鵰 面麵 須鬚 飢饑 "
    "鷳鷴"
).split()

PROTECTED_ZHU_WORDS = [
    "卓著", "原著", "合著", "名著", "土著", "專著", "巨著", "拙著", "新著", "昭著", "編著", "著作", "著名", "著式",
    "著志", "著於", "著書", "著白", "著稱", "著者", "著述", "著錄", "論著", "譯著", "遺著", "鉅著", "顯著",
]

EXEMPT = "么"

# Rows fixed whatever the source says.
S2T_FIXED = {"么": "麼", "着": "著", "发": "發", "复": "復", "历": "歷", "钟": "鍾", "个": "個", "为": "為", "说": "說"}
T2S_FIXED = {
    "乾": "干", "幹": "干", "榦": "干", "發": "发", "髮": "发", "臺": "台", "檯": "台", "颱": "台", "麼": "么",
    "麽": "么", "著": "着", "後": "后", "裡": "里", "於": "于", "龜": "龟",
}
S2T_ABSENT = "后里干台于万面"


class RuleError(Exception):
    pass


def in_range(ch):
    return len(ch) == 1 and LOW <= ord(ch) <= HIGH


def read_targets(path):
    return dict(opencc_rows(path))


def build_s2t(st_rows):
    ambiguous = set(AMBIGUOUS)
    pairs = {}
    for key, targets in st_rows.items():
        if not in_range(key) or key in ambiguous or key in targets:
            continue
        first = targets[0]
        if in_range(first) and first != key:
            pairs[key] = first
    for key, value in S2T_FIXED.items():
        pairs[key] = value
    return pairs


def build_t2s(ts_rows):
    pairs = {}
    for key, targets in ts_rows.items():
        if not in_range(key):
            continue
        first = targets[0]
        if in_range(first) and first != key:
            pairs[key] = first
    for key, value in T2S_FIXED.items():
        pairs[key] = value
    return pairs


def check(s2t, t2s):
    ambiguous = set(AMBIGUOUS)
    if len(AMBIGUOUS) != 165 or sorted(AMBIGUOUS) != list(AMBIGUOUS) or len(ambiguous) != 165:
        raise RuleError("the ambiguous list must hold 165 distinct characters in ascending order")
    if len(VARIANT_PAIRS) != 265 or any(len(p) != 2 or p[0] == p[1] for p in VARIANT_PAIRS):
        raise RuleError("the variant list must hold 265 pairs of two different characters")
    if len({frozenset(p) for p in VARIANT_PAIRS}) != 265:
        raise RuleError("a variant pair is listed twice")
    if len(PROTECTED_ZHU_WORDS) != 27 or any(len(w) != 2 or "著" not in w for w in PROTECTED_ZHU_WORDS):
        raise RuleError("the protected words must be 27 two-character words holding 著")
    for name, table in (("simplified->traditional", s2t), ("traditional->simplified", t2s)):
        for key, value in table.items():
            if key == value:
                raise RuleError(f"{name}: {key} maps to itself")
            if not (in_range(key) and in_range(value)):
                raise RuleError(f"{name}: {key}->{value} outside U+3437..U+9FD4")
    for key in s2t:
        if key in ambiguous:
            raise RuleError(f"ambiguous {key} is a simplified->traditional key")
    for ch in S2T_ABSENT:
        if ch in s2t:
            raise RuleError(f"{ch} must not be a simplified->traditional key")
    for key, value in S2T_FIXED.items():
        if s2t.get(key) != value:
            raise RuleError(f"{key} must give {value}")
    if EXEMPT not in s2t:
        raise RuleError("the exempt character must be a simplified->traditional key")


def units(text):
    return ", ".join(f"0x{ord(c):04X}" for c in text)


def emit_units(out, name, chars):
    out.append(f"extern const char16_t {name}[] = {{")
    for i in range(0, len(chars), 12):
        out.append("    " + units(chars[i:i + 12]) + ",")
    out.append("};")
    out.append(f"extern const std::int32_t {name}_count = {len(chars)};")
    out.append("")


def main():
    args = opencc_arguments(__doc__.splitlines()[0], DEFAULT_OUT, "the .cpp; its .h goes beside it")
    st_rows, ts_rows = read_opencc_tables(args, read_targets)
    s2t = build_s2t(st_rows)
    t2s = build_t2s(ts_rows)
    try:
        check(s2t, t2s)
    except RuleError as exc:
        sys.exit(f"error: {exc}")

    s2t_keys = sorted(s2t)
    t2s_keys = sorted(t2s)
    pairs = sorted({ord(a) * 65536 + ord(b) for a, b in VARIANT_PAIRS} |
                   {ord(b) * 65536 + ord(a) for a, b in VARIANT_PAIRS})
    shared_values = sum(1 for v in set(t2s.values()) if list(t2s.values()).count(v) > 1)

    banner = [
        "// Generated by tools/char_lm_script/generate_char_lm_script_tables.py from OpenCC's",
        "// TSCharacters and STCharacters (Apache-2.0) and the script's fixed lists.",
        "// Do not edit; run the script.",
    ]
    header_path = os.path.splitext(args.out)[0] + ".h"
    header = ["#pragma once"] + banner + [
        "#include <cstdint>",
        "",
        "namespace kx {",
        "",
        "// Keys strictly ascending; every key and value in U+3437..U+9FD4; no self-maps.",
        "extern const char16_t traditional_to_simplified_keys[];",
        "extern const char16_t traditional_to_simplified_values[];",
        "extern const std::int32_t traditional_to_simplified_keys_count;",
        "extern const char16_t simplified_to_traditional_keys[];",
        "extern const char16_t simplified_to_traditional_values[];",
        "extern const std::int32_t simplified_to_traditional_keys_count;",
        "// Simplified characters that are also a traditional character of another",
        "// meaning (后 beside 後): the strict conversion refuses them.",
        "extern const char16_t ambiguous_simplified_chars[];",
        "extern const std::int32_t ambiguous_simplified_chars_count;",
        "// Keys the text conversion leaves unchanged (么).",
        "extern const char16_t simplified_text_exempt_chars[];",
        "extern const std::int32_t simplified_text_exempt_chars_count;",
        "// Variant pairs in both orders, first unit x 65536 + second unit, ascending.",
        "extern const std::uint32_t script_variant_pairs[];",
        "extern const std::int32_t script_variant_pairs_count;",
        "// Words in which 著 stays 著 on the way to the models.",
        "extern const char16_t* const protected_zhu_words[];",
        "extern const std::int32_t protected_zhu_words_count;",
        "",
        "}  // namespace kx",
    ]
    out = banner + [
        f"#include \"engine/models/{os.path.basename(header_path)}\"",
        "",
        "namespace kx {",
        "",
    ]
    emit_units(out, "traditional_to_simplified_keys", "".join(t2s_keys))
    emit_units(out, "traditional_to_simplified_values", "".join(t2s[k] for k in t2s_keys))
    emit_units(out, "simplified_to_traditional_keys", "".join(s2t_keys))
    emit_units(out, "simplified_to_traditional_values", "".join(s2t[k] for k in s2t_keys))
    emit_units(out, "ambiguous_simplified_chars", AMBIGUOUS)
    emit_units(out, "simplified_text_exempt_chars", EXEMPT)
    out.append("extern const std::uint32_t script_variant_pairs[] = {")
    for i in range(0, len(pairs), 6):
        out.append("    " + ", ".join(f"0x{p:08X}u" for p in pairs[i:i + 6]) + ",")
    out.append("};")
    out.append(f"extern const std::int32_t script_variant_pairs_count = {len(pairs)};")
    out.append("")
    out.append("extern const char16_t* const protected_zhu_words[] = {")
    for w in PROTECTED_ZHU_WORDS:
        out.append(f"    u\"\\u{ord(w[0]):04X}\\u{ord(w[1]):04X}\",  // {w}")
    out.append("};")
    out.append(f"extern const std::int32_t protected_zhu_words_count = {len(PROTECTED_ZHU_WORDS)};")
    out.append("")
    out.append("}  // namespace kx")
    for path, lines in ((header_path, header), (args.out, out)):
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(lines) + "\n")
    print(f"{os.path.relpath(args.out, ROOT)}: {len(t2s_keys)} traditional->simplified pairs "
          f"({shared_values} shared simplified values), {len(s2t_keys)} simplified->traditional pairs, "
          f"{len(AMBIGUOUS)} ambiguous, {len(pairs)} variant entries, {len(PROTECTED_ZHU_WORDS)} protected words")


if __name__ == "__main__":
    main()
