<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar" sourcelanguage="en">
<context>
    <name>zelto</name>
    <message>
        <source>ZELTO Player</source>
        <translation>ZELTO Player</translation>
    </message>
    <message>
        <source>Refresh all</source>
        <translation>تحديث الكل</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>تحديث</translation>
    </message>
    <message>
        <source>Playlists</source>
        <translation>قوائم التشغيل</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>الإعدادات</translation>
    </message>
    <message>
        <source>Add playlist</source>
        <translation>إضافة قائمة تشغيل</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>بحث</translation>
    </message>
    <message>
        <source>LIVE TV</source>
        <translation>البث المباشر</translation>
    </message>
    <message>
        <source>MOVIES</source>
        <translation>أفلام</translation>
    </message>
    <message>
        <source>SERIES</source>
        <translation>مسلسلات</translation>
    </message>
    <message>
        <source>LIVE WITH EPG</source>
        <translation>مباشر مع دليل البرامج</translation>
    </message>
    <message>
        <source>TV GUIDE</source>
        <translation>دليل البرامج</translation>
    </message>
    <message>
        <source>CATCH UP</source>
        <translation>إعادة المشاهدة</translation>
    </message>
    <message>
        <source>MULTISCREEN</source>
        <translation>شاشات متعددة</translation>
    </message>
    <message>
        <source>FAVORITES</source>
        <translation>المفضلة</translation>
    </message>
    <message>
        <source>CONTINUE WATCHING</source>
        <translation>متابعة المشاهدة</translation>
    </message>
    <message>
        <source>SEARCH</source>
        <translation>بحث</translation>
    </message>
    <message>
        <source>Live TV</source>
        <translation>البث المباشر</translation>
    </message>
    <message>
        <source>Movies</source>
        <translation>أفلام</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>مسلسلات</translation>
    </message>
    <message>
        <source>Live with EPG</source>
        <translation>مباشر مع دليل البرامج</translation>
    </message>
    <message>
        <source>Catch up</source>
        <translation>إعادة المشاهدة</translation>
    </message>
    <message>
        <source>Multiscreen</source>
        <translation>شاشات متعددة</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>المفضلة</translation>
    </message>
    <message>
        <source>Continue watching</source>
        <translation>متابعة المشاهدة</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>متابعة</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>الرئيسية</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>مباشر</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>الفئات</translation>
    </message>
    <message>
        <source>All</source>
        <translation>الكل</translation>
    </message>
    <message>
        <source>TV guide</source>
        <translation>دليل البرامج</translation>
    </message>
    <message>
        <source>TV guide grid</source>
        <translation>جدول البرامج</translation>
    </message>
    <message>
        <source>TV guide / catch-up</source>
        <translation>دليل البرامج / إعادة المشاهدة</translation>
    </message>
    <message>
        <source>Order by number</source>
        <translation>ترتيب حسب الرقم</translation>
    </message>
    <message>
        <source>Name A-Z</source>
        <translation>الاسم أ-ي</translation>
    </message>
    <message>
        <source>Name Z-A</source>
        <translation>الاسم ي-أ</translation>
    </message>
    <message>
        <source>Top rated</source>
        <translation>الأعلى تقييمًا</translation>
    </message>
    <message>
        <source>Recently added</source>
        <translation>المضافة حديثًا</translation>
    </message>
    <message>
        <source>Remove from Continue watching</source>
        <translation>إزالة من متابعة المشاهدة</translation>
    </message>
    <message>
        <source>RETRY</source>
        <translation>إعادة المحاولة</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>حاول مرة أخرى</translation>
    </message>
    <message>
        <source>No guide available for this channel</source>
        <translation>لا يتوفر دليل برامج لهذه القناة</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>الآن</translation>
    </message>
    <message>
        <source>NOW</source>
        <translation>الآن</translation>
    </message>
    <message>
        <source>Watch Live</source>
        <translation>المشاهدة مباشرة</translation>
    </message>
    <message>
        <source>WATCH LIVE</source>
        <translation>المشاهدة مباشرة</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>أمس</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>اليوم</translation>
    </message>
    <message>
        <source>Tomorrow</source>
        <translation>غدًا</translation>
    </message>
    <message>
        <source>This stream cannot be played</source>
        <translation>يتعذّر تشغيل هذا البث</translation>
    </message>
    <message>
        <source>This video format is not supported by this device's decoder.</source>
        <translation>صيغة الفيديو هذه غير مدعومة من قِبل مفكّك الترميز في هذا الجهاز.</translation>
    </message>
    <message>
        <source>Episodes</source>
        <translation>الحلقات</translation>
    </message>
    <message>
        <source>Channels List</source>
        <translation>قائمة القنوات</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>معلومات</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>الصوت</translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation>الترجمة</translation>
    </message>
    <message>
        <source>Aspect Ratio</source>
        <translation>نسبة العرض إلى الارتفاع</translation>
    </message>
    <message>
        <source>Picture size</source>
        <translation>حجم الصورة</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>السرعة</translation>
    </message>
    <message>
        <source>Multi-Screen</source>
        <translation>شاشات متعددة</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>إيقاف</translation>
    </message>
    <message>
        <source>No other audio tracks</source>
        <translation>لا توجد مسارات صوتية أخرى</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>ملاءمة</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>تكبير</translation>
    </message>
    <message>
        <source>Stretch</source>
        <translation>تمديد</translation>
    </message>
    <message>
        <source>Tap an empty tile to choose a channel. Tap a tile for sound. Long-press to change or remove.</source>
        <translation>انقر على مربع فارغ لاختيار قناة. انقر على أي مربع لسماع صوته. اضغط مطولًا للتغيير أو الإزالة.</translation>
    </message>
    <message>
        <source>Change channel</source>
        <translation>تغيير القناة</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>إزالة</translation>
    </message>
    <message>
        <source>Xtream login</source>
        <translation>تسجيل الدخول إلى Xtream</translation>
    </message>
    <message>
        <source>M3U link</source>
        <translation>رابط M3U</translation>
    </message>
    <message>
        <source>SAVE AND SIGN IN</source>
        <translation>حفظ وتسجيل الدخول</translation>
    </message>
    <message>
        <source>Sign in with Xtream</source>
        <translation>تسجيل الدخول باستخدام Xtream</translation>
    </message>
    <message>
        <source>Add M3U link</source>
        <translation>إضافة رابط M3U</translation>
    </message>
    <message>
        <source>Continue demo</source>
        <translation>متابعة العرض التجريبي</translation>
    </message>
    <message>
        <source>Your media, your library</source>
        <translation>وسائطك، مكتبتك</translation>
    </message>
    <message>
        <source>Add from your phone or PC</source>
        <translation>أضف من هاتفك أو حاسوبك</translation>
    </message>
    <message>
        <source>Tap to copy</source>
        <translation>انقر للنسخ</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>اللغة</translation>
    </message>
    <message>
        <source>Parental control</source>
        <translation>الرقابة الأبوية</translation>
    </message>
    <message>
        <source>Set PIN</source>
        <translation>تعيين رمز PIN</translation>
    </message>
    <message>
        <source>Remove PIN</source>
        <translation>إزالة رمز PIN</translation>
    </message>
    <message>
        <source>Locked categories</source>
        <translation>الفئات المقفلة</translation>
    </message>
    <message>
        <source>Hidden until the PIN is entered</source>
        <translation>مخفية حتى يتم إدخال رمز PIN</translation>
    </message>
    <message>
        <source>Set a PIN first</source>
        <translation>عيّن رمز PIN أولًا</translation>
    </message>
    <message>
        <source>New PIN (4 digits)</source>
        <translation>رمز PIN جديد (4 أرقام)</translation>
    </message>
    <message>
        <source>Default picture size</source>
        <translation>حجم الصورة الافتراضي</translation>
    </message>
    <message>
        <source>TS</source>
        <translation>TS</translation>
    </message>
    <message>
        <source>HLS</source>
        <translation>HLS</translation>
    </message>
    <message>
        <source>Live TV stream format</source>
        <translation>صيغة بث القنوات المباشرة</translation>
    </message>
    <message>
        <source>Try TS for the best picture; use HLS if some channels do not play</source>
        <translation>جرّب TS للحصول على أفضل صورة، واستخدم HLS إذا لم تعمل بعض القنوات</translation>
    </message>
    <message>
        <source>Hardware decoding</source>
        <translation>فك الترميز بالعتاد</translation>
    </message>
    <message>
        <source>Clear cache</source>
        <translation>مسح ذاكرة التخزين المؤقت</translation>
    </message>
    <message>
        <source>Removes temporary images and files. Your playlists and settings stay.</source>
        <translation>يحذف الصور والملفات المؤقتة. تبقى قوائم التشغيل والإعدادات كما هي.</translation>
    </message>
    <message>
        <source>Cache cleared</source>
        <translation>تم مسح ذاكرة التخزين المؤقت</translation>
    </message>
    <message>
        <source>MAC address copied</source>
        <translation>تم نسخ عنوان MAC</translation>
    </message>
    <message>
        <source>Playlist subscription</source>
        <translation>اشتراك قائمة التشغيل</translation>
    </message>
    <message>
        <source>days remaining</source>
        <translation>أيام متبقية</translation>
    </message>
    <message>
        <source>Unlimited</source>
        <translation>غير محدود</translation>
    </message>
    <message>
        <source>Ended</source>
        <translation>انتهى</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>غير معروف</translation>
    </message>
    <message>
        <source>Not shown by this playlist</source>
        <translation>لا تعرضه قائمة التشغيل هذه</translation>
    </message>
    <message>
        <source>Its favorites and continue-watching list are deleted too.</source>
        <translation>سيتم أيضًا حذف المفضلة وقائمة متابعة المشاهدة الخاصة بها.</translation>
    </message>
    <message>
        <source>Report a problem</source>
        <translation>الإبلاغ عن مشكلة</translation>
    </message>
    <message>
        <source>Playback / channel</source>
        <translation>التشغيل / القناة</translation>
    </message>
    <message>
        <source>App problem</source>
        <translation>مشكلة في التطبيق</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>أخرى</translation>
    </message>
    <message>
        <source>Do not write passwords or links. Your device ID is sent with the report.</source>
        <translation>لا تكتب كلمات مرور أو روابط. يُرسَل معرّف جهازك مع البلاغ.</translation>
    </message>
    <message>
        <source>SEND</source>
        <translation>إرسال</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>التحقق من وجود تحديثات</translation>
    </message>
    <message>
        <source>You have the latest version</source>
        <translation>لديك أحدث إصدار</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>لاحقًا</translation>
    </message>
    <message>
        <source>DOWNLOAD UPDATE</source>
        <translation>تنزيل التحديث</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>سياسة الخصوصية</translation>
    </message>
    <message>
        <source>Terms &amp; Conditions</source>
        <translation>الشروط والأحكام</translation>
    </message>
    <message>
        <source>Delete my data</source>
        <translation>حذف بياناتي</translation>
    </message>
    <message>
        <source>Removes your playlists from this device and your personal data from our server.</source>
        <translation>يحذف قوائم التشغيل من هذا الجهاز وبياناتك الشخصية من خادمنا.</translation>
    </message>
    <message>
        <source>This removes your playlists, favorites and settings from this device, and deletes your personal data on our server. This cannot be undone.</source>
        <translation>سيؤدي هذا إلى إزالة قوائم التشغيل والمفضلة والإعدادات من هذا الجهاز، وحذف بياناتك الشخصية من خادمنا. لا يمكن التراجع عن هذا الإجراء.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>By using this application, you agree to the following</source>
        <translation>باستخدامك هذا التطبيق، فإنك توافق على ما يلي</translation>
    </message>
    <message>
        <source>Could not load this page. Check your internet and try again.</source>
        <translation>تعذّر تحميل هذه الصفحة. تحقّق من اتصالك بالإنترنت وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>OPEN IN BROWSER</source>
        <translation>فتح في المتصفح</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>حذف</translation>
    </message>
</context>
</TS>
